/*
 * Decides when a verbatim drive path can drop its verbatim prefix by checking each name after the
 * drive root against the plain-name rules and the whole path against the length limit.
 * simplify_verbatim_path drives the checks: it calls is_plain_path_name once per name, and that
 * function calls is_reserved_device_name as its last test.
 */
#include "core/verbatim_path.h"

#include <array>

#include "core/utf8.h"

namespace quillmere::core {
namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equals_ascii_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// Rejects control bytes below 0x20 and the nine listed ASCII characters; every byte of a
// multi-byte UTF-8 sequence is at or above 0x80, so those bytes pass.
bool is_forbidden_character(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return true;
  constexpr std::string_view kForbidden = "\"*/:<>?\\|";
  return kForbidden.find(c) != std::string_view::npos;
}

}  // namespace

bool is_reserved_device_name(std::string_view name) {
  std::string_view stem = name;
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kPlain = {"AUX", "NUL", "PRN", "CON"};
  for (const auto reserved : kPlain) {
    if (equals_ascii_ignore_case(stem, reserved)) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    const std::string_view head = stem.substr(0, 3);
    return equals_ascii_ignore_case(head, "COM") || equals_ascii_ignore_case(head, "LPT");
  }
  return false;
}

bool is_plain_path_name(std::string_view name) {
  // Validity is tested before utf16_length, which counts lead bytes and so gives a true count only
  // for valid UTF-8; the short-circuit keeps ill-formed names away from it.
  if (name.empty() || !is_valid_utf8(name) || utf16_length(name) > kMaxNameUnits) return false;
  for (const char c : name) {
    if (is_forbidden_character(c)) return false;
  }
  if (name.back() == ' ' || name.back() == '.') return false;
  return !is_reserved_device_name(name);
}

std::string simplify_verbatim_path(std::string_view path) {
  const std::string unchanged(path);
  if (!path.starts_with(kVerbatimPrefix)) return unchanged;
  std::string_view rest = path.substr(kVerbatimPrefix.size());
  // A verbatim drive prefix: a drive letter and a colon, then the root separator.
  if (rest.size() < 3 || !is_ascii_letter(rest[0]) || rest[1] != ':' || rest[2] != '\\') return unchanged;
  rest.remove_prefix(3);
  while (!rest.empty()) {
    const auto end = rest.find('\\');
    const std::string_view name = rest.substr(0, end);
    // Example: "\\?\C:\Users\a.txt" passes each name and comes back as "C:\Users\a.txt"; a name
    // such as "..", "con" or "a:b" keeps the whole path verbatim.
    if (name == "." || name == ".." || !is_plain_path_name(name)) return unchanged;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    if (rest.empty()) return unchanged;  // a trailing separator leaves an empty name
  }
  // The limit is measured over the full input, prefix included; a bare "\\?\C:\" skips the loop
  // and becomes "C:\".
  if (!is_valid_utf8(path) || utf16_length(path) > kMaxPlainPathUnits) return unchanged;
  return std::string(path.substr(kVerbatimPrefix.size()));
}

}  // namespace quillmere::core

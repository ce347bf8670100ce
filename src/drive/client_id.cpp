/*
 * Chooses the OAuth client identifier: the environment value whenever the variable is set at all,
 * else the built-in one, trimmed of white space and then checked by valid_client_id.
 */
#include "drive/client_id.h"

#include <cstdlib>

#include "core/utf8.h"
#include "drive/client_id_config.h"
#include "drive/unicode_text.h"

namespace quillmere::drive {
namespace {

constexpr std::size_t kMaxClientIdBytes = 512;

bool is_ascii_white_space(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

bool is_client_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// Accepts 1 to 512 bytes of ASCII letters, digits, '.', '-' and '_' that end with the Google
// client domain suffix; anything else fails.
bool valid_client_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxClientIdBytes) return false;
  for (const char c : id) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  for (const char c : id) {
    if (is_ascii_white_space(c)) return false;
  }
  if (!id.ends_with(kClientIdDomainSuffix)) return false;
  for (const char c : id) {
    if (!is_client_id_char(c)) return false;
  }
  return true;
}

}  // namespace

std::string_view built_in_google_client_id() { return QUILLMERE_BUILTIN_GOOGLE_CLIENT_ID; }

core::Result<std::string> resolve_google_client_id_from(std::optional<std::string_view> variable,
                                                        std::string_view built_in) {
  if (variable && !core::is_valid_utf8(*variable))
    return core::fail(std::string(kClientIdVariable) + " is not valid text");
  // A set but empty or blank variable does not fall back to the built-in identifier: it trims to
  // nothing and fails validation.
  const std::string_view trimmed = trim_unicode_white_space(variable.value_or(built_in));
  if (!valid_client_id(trimmed)) {
    return core::fail(std::string(kClientIdVariable) + " is not a valid Google Desktop OAuth client ID");
  }
  // The copy is needed because `trimmed` views either the environment's string or the built-in
  // text, neither of which this result owns.
  return std::string(trimmed);
}

core::Result<std::string> resolve_google_client_id() {
  // Read afresh on every call, so a changed environment applies to the next command.
  const char* value = std::getenv(kClientIdVariable);
  return resolve_google_client_id_from(value ? std::optional<std::string_view>(value) : std::nullopt,
                                       built_in_google_client_id());
}

}  // namespace quillmere::drive

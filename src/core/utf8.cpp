#include "core/utf8.h"

#include <cstdint>

namespace quillmere::core {
namespace {

// Length of the well-formed sequence at `i`, or of the maximal ill-formed prefix (at least 1)
// when `valid` comes back false. Follows the well-formed byte table of Unicode 3.9.
std::size_t next_sequence(std::string_view s, std::size_t i, bool& valid) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  valid = true;
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) {
      valid = false;
      return k;
    }
    const std::uint8_t b = byte(i + k);
    const bool in_range = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!in_range) {
      valid = false;
      return k;
    }
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    bool valid = true;
    i += next_sequence(text, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool valid = true;
    const std::size_t n = next_sequence(text, i, valid);
    if (valid) {
      out.append(text.substr(i, n));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += n;
  }
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if ((b & 0xC0) != 0x80) units += 1;  // a lead byte starts one code point
    if (b >= 0xF0) units += 1;           // four-byte sequences need a surrogate pair
  }
  return units;
}

}  // namespace quillmere::core

/*
 * Implements the White_Space helpers by walking UTF-8 text one code point at a time with
 * decode_at, so every step lands on a character boundary. The trim and split functions return
 * views into the caller's text, so their results stay valid only while that text does.
 */
#include "drive/unicode_text.h"

namespace quillmere::drive {
namespace {

// Decodes the code point at `pos` of valid UTF-8 and returns its length in bytes.
std::size_t decode_at(std::string_view text, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  const char32_t lead = byte(pos);
  std::size_t length = 1;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    out = lead & 0x1F;
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    out = lead & 0x0F;
    length = 3;
  } else {
    out = lead & 0x07;
    length = 4;
  }
  // A multi-byte lead byte too close to the end, such as a lone 0xE2 as the last byte, comes back
  // as a single character of value 0xE2.
  if (pos + length > text.size()) {  // not valid UTF-8: treat the byte as a character of its own
    out = lead;
    return 1;
  }
  // Each continuation byte adds six bits. For "é" (C3 A9), the lead gives 0x03, then (0x03 << 6) |
  // 0x29 = 0xE9.
  for (std::size_t i = 1; i < length; ++i) out = (out << 6) | (byte(pos + i) & 0x3F);
  return length;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = decode_at(text, begin, c);
    if (!is_unicode_white_space(c)) break;
    begin += length;
  }
  // Starting end at begin gives an empty view for text that is all White_Space.
  std::size_t end = begin;
  // Scanning forward from begin keeps decoding on character starts. end holds the position just
  // after the last non-white character, so "  ab" followed by U+3000 yields bytes 2 to 4, "ab".
  for (std::size_t pos = begin; pos < text.size();) {
    char32_t c = 0;
    const std::size_t length = decode_at(text, pos, c);
    pos += length;
    if (!is_unicode_white_space(c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  bool in_piece = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    const std::size_t length = decode_at(text, pos, c);
    if (is_unicode_white_space(c)) {
      // A White_Space character closes the open piece, so a run of several separators adds no
      // empty pieces.
      if (in_piece) pieces.push_back(text.substr(start, pos - start));
      in_piece = false;
    } else if (!in_piece) {
      start = pos;
      in_piece = true;
    }
    pos += length;
  }
  // The last piece has no separator after it and runs to the end of the text. Empty text yields an
  // empty vector.
  if (in_piece) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace quillmere::drive

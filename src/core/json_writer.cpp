/*
 * Builds compact JSON text by appending to one string. The writer tracks only whether the next
 * item needs a leading comma, so callers must pair begin and end calls and write a key before each
 * member value. String literals are escaped by copying whole unescaped runs between the bytes
 * found by an eight-byte-at-a-time scan. A matching length function counts the same escapes, so
 * callers can reserve an exact size.
 */
#include "core/json_writer.h"

#include <charconv>
#include <cstring>

namespace quillmere::core {

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The position of the first byte at or after `from` that needs an escape, or text.size(). Eight
// bytes are tested at a time: text almost never holds such a byte.
std::size_t next_escape(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // This is nonzero exactly when some byte of v is zero. XOR with a repeated byte turns the bytes
  // equal to that byte into zero.
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, text.data() + i, 8);
    // This is nonzero exactly when some byte is below 0x20: subtracting 0x20 sets a high bit
    // there, and ~v masks out bytes already at 0x80 or above.
    const std::uint64_t control = (v - 0x20 * kOnes) & ~v & kHigh;
    // A hit only ends the fast loop. The byte loop then finds the exact position, starting from
    // that block's first byte.
    if ((control | has_zero_byte(v ^ ('"' * kOnes)) | has_zero_byte(v ^ ('\\' * kOnes))) != 0) break;
  }
  for (; i < text.size(); ++i) {
    if (needs_escape(static_cast<unsigned char>(text[i]))) return i;
  }
  return text.size();
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  // For each byte that needs an escape, the run before it is copied, and the next scan starts just
  // after it.
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.substr(run_start, i - run_start));
    run_start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run_start));
  out.push_back('"');
}

std::size_t json_string_length(std::string_view text) {
  std::size_t length = text.size() + 2;
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const char c = text[i];
    const bool short_escape = c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    length += short_escape ? 1 : 5;
  }
  return length;
}

std::size_t decimal_length(std::uint64_t number) {
  std::size_t digits = 1;
  // Zero and 1 to 9 stay at one digit, and 18446744073709551615 gives 20.
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

// Every value, key and container opening calls this first. The begin calls and key then clear the
// flag, so the first item inside a container, or the value after a key, gets no comma.
void JsonWriter::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  need_comma_ = false;
  return *this;
}

// Setting the flag here gives a following sibling its comma.
JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_.push_back(':');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
  separate();
  // The largest 64-bit value has 20 digits, which fit in 24 bytes.
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_.append(flag ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_.append("null");
  return *this;
}

// The text is appended as it is, after any needed comma, with no check that it is valid JSON.
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_.append(json);
  return *this;
}

}  // namespace quillmere::core

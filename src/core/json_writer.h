// Compact JSON writer for the records the back end hands to the page.
// Members come out in the order they are written; nothing is re-ordered, nulls are written, integers
// are exact over the whole unsigned 64-bit range, and only the quotation mark, the backslash and
// U+0000..U+001F are escaped (\b \t \n \f \r short, the rest as \u00XX with lower-case hex).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::core {

// Appends `text` as a JSON string literal (with its quotes) to `out`.
void append_json_string(std::string& out, std::string_view text);

// The number of bytes append_json_string adds for `text`, quotes included.
std::size_t json_string_length(std::string_view text);

// The number of decimal digits of `number`.
std::size_t decimal_length(std::uint64_t number);

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // Writes a member name; the next value written belongs to it.
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(std::uint64_t number);
  JsonWriter& value(bool flag);
  JsonWriter& null();
  // Inserts an already written JSON value as it stands.
  JsonWriter& raw(std::string_view json);

  JsonWriter& value(const std::optional<std::string>& text) { return text ? value(*text) : null(); }
  JsonWriter& value(const std::optional<std::uint64_t>& number) { return number ? value(*number) : null(); }

  // Shorthand for key(name).value(v).
  template <class V>
  JsonWriter& member(std::string_view name, const V& v) {
    key(name);
    return value(v);
  }

  const std::string& str() const& { return out_; }
  std::string str() && { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void separate();

  std::string out_;
  bool need_comma_ = false;
};

}  // namespace quillmere::core

/*
 * Tests append_json_string, which quotes text and escapes only quote, backslash and bytes below
 * 0x20. Tests JsonWriter, whose chained calls write compact JSON in call order.
 */
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmere::core {
namespace {

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "abc", R"("abc")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"delete and slash stay", "\x7f/", "\"\x7f/\""},
      {"non-ASCII stays", "caf\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x93\x81", "\"caf\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x93\x81\""},
      {"U+2028 stays", "\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
  }
}

// An empty optional writes null, and the uint64 maximum is written digit for digit.
TEST(JsonWriter, WritesCompactMembersInOrderWithNullsAndExactIntegers) {
  JsonWriter w;
  w.begin_object()
      .member("z", std::uint64_t{0})
      .member("max", std::numeric_limits<std::uint64_t>::max())
      .member("absent", std::optional<std::string>{})
      .member("flag", false)
      .key("list")
      .begin_array()
      .value("a")
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .null()
      .end_array()
      .end_object();
  EXPECT_EQ(w.str(), R"({"z":0,"max":18446744073709551615,"absent":null,"flag":false,"list":["a",{},[],null]})");
}

}  // namespace
}  // namespace quillmere::core

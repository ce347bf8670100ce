/*
 * Tests parse_json_strict and the typed readers. The parser refuses duplicate members at any
 * depth, trailing data, invalid UTF-8, truncation, deep nesting and raw NUL bytes, with messages
 * that carry no library exception tag. The readers turn a parsed value into an unsigned integer,
 * string, boolean or string array, and name the type they found when it is wrong.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

TEST(JsonReader, RefusesWhatIsNotOneWellFormedDocument) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason_part;
  };
  // An empty reason_part matches any message, because find("") returns 0. Only rows with text
  // check the wording. 300 nested arrays are over the depth limit.
  const Case cases[] = {
      {"duplicate member", R"({"a":1,"a":2})", "duplicate field `a`"},
      {"duplicate in nested object", R"({"a":{"b":1,"b":1}})", "duplicate field `b`"},
      {"trailing data", R"({"a":1} x)", ""},
      {"second value", R"({} {})", ""},
      {"invalid UTF-8", "\"\xff\"", ""},
      {"truncated", R"({"a":)", ""},
      {"too deep", std::string(300, '[') + std::string(300, ']'), "nests too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_json_strict(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find(c.reason_part), std::string::npos) << parsed.error();
    // The library's "[json.exception" tag must not reach the message.
    EXPECT_EQ(parsed.error().find("[json.exception"), std::string::npos);
  }
}

// The library underneath would take a NUL for the end of the input and ignore what follows it.
TEST(JsonReader, TextWithARawNulIsUnreadable) {
  using namespace std::string_literals;
  // A raw NUL at the start, middle or end, or inside a string literal, must fail with one message
  // rather than the text before it being parsed.
  const std::string cases[] = {
      "1844\0<junk>"s,
      "{\"access_token\":\"t\",\"expires_in\":1}\0{\"x\":"s,
      "{\"command\":\"google_drive_status\",\"args\":{}}\0\xff\xfe"s,
      "{}\0"s,
      "\0{}"s,
      "[1,\0 2]"s,
      "\"a\0b\""s,
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const auto parsed = parse_json_strict(text);
    // A success is rendered as "read as" plus the parsed value, so a failed expectation shows what
    // was read.
    EXPECT_EQ(parsed.ok() ? "read as " + parsed->dump() : parsed.error(), "the document contains a NUL character");
  }
  // An escaped NUL is ordinary text.
  const auto escaped = parse_json_strict(R"(["a\u0000b"])");
  ASSERT_TRUE(escaped.ok()) << escaped.error();
  EXPECT_EQ((*escaped)[0].get<std::string>(), std::string("a\0b", 3));
}

TEST(JsonReader, AcceptsTheSameKeyInSiblingObjectsAndSurroundingWhiteSpace) {
  const auto parsed = parse_json_strict(" \n{\"a\":{\"k\":1},\"b\":{\"k\":2},\"c\":[{\"k\":3},{\"k\":4}]}\t ");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ((*parsed)["c"][1]["k"], 4);
}

TEST(JsonReader, UnsignedIntegersAreExactAndRefuseSignFractionAndExponent) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> expected;
  };
  // 2^64 - 1 is the largest accepted value and one more overflows. Sign, fraction, exponent and a
  // quoted number all parse as JSON but are refused by the reader.
  const Case cases[] = {
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\"5\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_json_strict(c.text);
    ASSERT_TRUE(parsed.ok());
    const auto value = read_json_u64(*parsed);
    ASSERT_EQ(value.ok(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(*value, *c.expected);
    }
  }
}

TEST(JsonReader, TypedReadersNameWhatTheyFound) {
  const auto doc = parse_json_strict(R"({"n":5,"s":"x","a":["a",1],"b":true})");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(read_json_string((*doc)["n"]).error(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_json_bool((*doc)["s"]).error(), "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(read_json_string_array((*doc)["a"]).error(), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_json_string_array((*doc)["s"]).error(), "invalid type: string \"x\", expected a sequence");
  // A missing member gives a null pointer rather than an error.
  EXPECT_EQ(find_json_member(*doc, "missing"), nullptr);
  EXPECT_TRUE(*read_json_bool((*doc)["b"]));
}

}  // namespace
}  // namespace quillmere::core

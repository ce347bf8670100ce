// Strict JSON reading for documents that come from outside (the page, Google, the credential store).
// A document is unreadable when a member is named twice in one object, when anything but white space
// follows the value, when it nests deeper than kMaxJsonDepth, when it is not valid UTF-8, or when it
// holds a raw NUL character anywhere (an escaped one, "\u0000", is ordinary text).
// Typed readers refuse a value of the wrong type; unsigned integers are exact over 64 bits and refuse
// a sign, a fraction or an exponent. Every error text is a reason fit to end a longer message.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillmere::core {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxJsonDepth = 256;

// Reads `text` as one document; the error is the reason it is unreadable. Any thread.
Result<Json> parse_json_strict(std::string_view text);

// A short description of a value for error texts: "integer `5`", "string \"x\"", "map", ...
std::string describe_json_value(const Json& value);

Result<std::string> read_json_string(const Json& value);
Result<std::uint64_t> read_json_u64(const Json& value);
Result<bool> read_json_bool(const Json& value);
Result<std::vector<std::string>> read_json_string_array(const Json& value);

// The member `key` of an object, or nullptr when `object` is not an object or has no such member.
const Json* find_json_member(const Json& object, std::string_view key);

}  // namespace quillmere::core

/*
 * Parses outside JSON with the library parser plus a callback that enforces the depth limit and
 * refuses duplicate keys, and reads typed values out of parsed documents with short type-mismatch
 * reasons. The callback records the first problem it meets. After parsing, that recorded problem
 * wins over the library's own exception text, which is reported without its bracketed prefix.
 */
#include "core/json_reader.h"

#include <set>

namespace quillmere::core {
namespace {

std::string without_library_prefix(std::string text) {
  // nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest is the reason.
  if (!text.empty() && text.front() == '[') {
    if (const auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

Error type_error(const Json& value, std::string_view expected) {
  return fail("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
  // The library takes a NUL for the end of the input and would quietly ignore whatever follows it.
  if (text.find('\0') != std::string_view::npos) return fail("the document contains a NUL character");
  // There is one key set per object depth. A set is cleared when a new object starts at that
  // depth, so sibling objects never share keys.
  std::vector<std::set<std::string>> keys_by_depth;
  std::string problem;
  const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Once a problem is recorded, every later event is refused, so the rest of the input is
    // discarded.
    if (!problem.empty()) return false;
    const auto level = static_cast<std::size_t>(depth);
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // A container's start depth counts its enclosing containers, so 256 nested arrays pass
        // (depths 0 to 255) and a 257th fails.
        if (level >= kMaxJsonDepth) problem = "the document nests too deeply";
        if (event == Json::parse_event_t::object_start) {
          if (keys_by_depth.size() <= level) keys_by_depth.resize(level + 1);
          keys_by_depth[level].clear();
        }
        break;
      case Json::parse_event_t::key:
        // A key arrives one level deeper than its object's start event, hence the set at level -
        // 1. A key with no set recorded at that level is skipped.
        if (level == 0 || keys_by_depth.size() < level) break;
        // insert reports false when the name is already in this object's set, for example a second
        // "a" in {"a":1,"a":2}.
        if (!keys_by_depth[level - 1].insert(parsed.get<std::string>()).second) {
          problem = "duplicate field `" + parsed.get<std::string>() + "`";
        }
        break;
      default: break;
    }
    return problem.empty();
  };
  try {
    Json document = Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true);
    // Returning false only prunes elements, so parsing can finish, and the recorded problem must
    // be checked before the document is returned.
    if (!problem.empty()) return fail(problem);
    return document;
  } catch (const Json::exception& e) {
    // A syntax error met after a recorded problem still yields the recorded problem, the first one
    // found.
    if (!problem.empty()) return fail(problem);
    return fail(without_library_prefix(e.what()));
  }
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump writes the string quoted and escaped, as JSON text.
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Result<std::string> read_json_string(const Json& value) {
  if (!value.is_string()) return type_error(value, "a string");
  return value.get<std::string>();
}

Result<std::uint64_t> read_json_u64(const Json& value) {
  // Only a non-negative integer literal is held as unsigned, so -1, 1.5 and 1e3 are refused, and
  // so is a number beyond the 64-bit range.
  if (!value.is_number_unsigned()) return type_error(value, "u64");
  return value.get<std::uint64_t>();
}

Result<bool> read_json_bool(const Json& value) {
  if (!value.is_boolean()) return type_error(value, "a boolean");
  return value.get<bool>();
}

Result<std::vector<std::string>> read_json_string_array(const Json& value) {
  if (!value.is_array()) return type_error(value, "a sequence");
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return type_error(item, "a string");
    items.push_back(item.get<std::string>());
  }
  return items;
}

// A non-object gives nullptr instead of an exception from find.
const Json* find_json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace quillmere::core

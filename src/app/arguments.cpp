/*
 * Reads required members of a command's argument object as a string or a string array. Both public
 * readers pass their decoder to read_argument, which finds the member, decodes it and wraps any
 * failure in one text naming the key and the command.
 */
#include "app/commands.h"

namespace quillmere::app {
namespace {

core::Error argument_error(std::string_view key, std::string_view command, const std::string& reason) {
  return core::fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason);
}

template <class Read>
auto read_argument(const core::Json& args, std::string_view key, std::string_view command, Read read)
    -> decltype(read(args)) {
  const core::Json* value = core::find_json_member(args, key);
  if (value == nullptr) {
    // The reason repeats both names, so scan_folder without root yields "invalid args `root` for
    // command `scan_folder`: command scan_folder missing required key root".
    return argument_error(key, command,
                          "command " + std::string(command) + " missing required key " + std::string(key));
  }
  auto decoded = read(*value);
  if (!decoded) return argument_error(key, command, decoded.error());
  return decoded;
}

}  // namespace

core::Result<std::string> string_argument(const core::Json& args, std::string_view key, std::string_view command) {
  return read_argument(args, key, command, core::read_json_string);
}

core::Result<std::vector<std::string>> string_array_argument(const core::Json& args, std::string_view key,
                                                             std::string_view command) {
  return read_argument(args, key, command, core::read_json_string_array);
}

}  // namespace quillmere::app

/*
 * Maps a command name to its body and runs that body on the task pool, answering through the
 * call's reply. A call is first matched by exact name against a fixed table of eight commands.
 * run_call then parses the argument text, requires an object and runs the body. Parse errors,
 * wrong types and thrown exceptions all become failure texts.
 */
#include "app/dispatch.h"

#include <array>
#include <exception>
#include <string_view>

#include "app/commands.h"

namespace quillmere::app {
namespace {

struct Command {
  std::string_view name;
  CommandFn run;
};

constexpr std::array<Command, 8> kCommands{{
    {"choose_folder", run_choose_folder},
    {"scan_folder", run_scan_folder},
    {"trash_files", run_trash_files},
    {"connect_google_drive", run_connect_google_drive},
    {"scan_google_drive", run_scan_google_drive},
    {"trash_google_drive_files", run_trash_google_drive_files},
    {"google_drive_status", run_google_drive_status},
    {"disconnect_google_drive", run_disconnect_google_drive},
}};

const Command* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name == name) return &command;  // exact, byte for byte
  }
  return nullptr;
}

core::Result<std::string> run_call(CommandContext& context, const Command& command, const std::string& args_json) {
  // Empty argument text counts as an empty object, so a command without arguments may send
  // nothing.
  auto args = core::parse_json_strict(args_json.empty() ? std::string_view("{}") : std::string_view(args_json));
  if (!args) {
    return core::fail("invalid args for command `" + std::string(command.name) + "`: " + args.error());
  }
  // Valid JSON that is not an object, such as [1], fails here with describe_json_value's text.
  if (!args->is_object()) {
    return core::fail("invalid args for command `" + std::string(command.name) +
                      "`: invalid type: " + core::describe_json_value(*args) + ", expected a map");
  }
  try {
    return command.run(context, *args);
  } catch (const std::exception& e) {
    // An invariant broke inside the body; the page still gets an answer.
    return core::fail(std::string("The blocking job did not finish: ") + e.what());
  }
}

}  // namespace

std::string not_found_message(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool dispatch_command(CommandContext& context, CommandCall call) {
  const Command* command = find_command(call.name);
  // An unknown name returns before the call is moved, so the call is dropped and its reply is
  // never called.
  if (command == nullptr) return false;
  // The task holds context by reference and command as a pointer into the static table, so the
  // context must outlive every task. The call is moved in, so reply runs once, on a worker.
  context.pool.spawn([&context, command, call = std::move(call)]() mutable {
    call.reply(run_call(context, *command, call.args_json));
  });
  return true;
}

bool dispatch_command_once(CommandContext& context, CommandCall&& call) {
  return dispatch_command(context, std::move(call));
}

}  // namespace quillmere::app

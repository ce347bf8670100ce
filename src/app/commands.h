// The bodies of the eight commands as the dispatcher runs them: decode the arguments, run the
// command, write the result as JSON. Each returns the reply JSON text or the message text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.h"
#include "core/json_reader.h"

namespace quillmere::app {

using CommandFn = core::Result<std::string> (*)(CommandContext&, const core::Json& args);

// Argument decoding with the dispatcher's error text:
// "invalid args `{key}` for command `{command}`: {reason}".
core::Result<std::string> string_argument(const core::Json& args, std::string_view key, std::string_view command);
core::Result<std::vector<std::string>> string_array_argument(const core::Json& args, std::string_view key,
                                                             std::string_view command);

// commands_local.cpp
core::Result<std::string> run_choose_folder(CommandContext& context, const core::Json& args);
core::Result<std::string> run_scan_folder(CommandContext& context, const core::Json& args);
core::Result<std::string> run_trash_files(CommandContext& context, const core::Json& args);

// commands_drive.cpp
core::Result<std::string> run_connect_google_drive(CommandContext& context, const core::Json& args);
core::Result<std::string> run_scan_google_drive(CommandContext& context, const core::Json& args);
core::Result<std::string> run_trash_google_drive_files(CommandContext& context, const core::Json& args);
core::Result<std::string> run_google_drive_status(CommandContext& context, const core::Json& args);
core::Result<std::string> run_disconnect_google_drive(CommandContext& context, const core::Json& args);

}  // namespace quillmere::app

#include "app/commands.h"

namespace quillmere::app {
namespace {
constexpr const char* kNotYet = "This command is not available yet.";
}

core::Result<std::string> run_connect_google_drive(CommandContext&, const core::Json&) { return core::fail(kNotYet); }
core::Result<std::string> run_scan_google_drive(CommandContext&, const core::Json&) { return core::fail(kNotYet); }

core::Result<std::string> run_trash_google_drive_files(CommandContext&, const core::Json& args) {
  auto ids = string_array_argument(args, "ids", "trash_google_drive_files");
  if (!ids) return std::move(ids).take_error();
  return core::fail(kNotYet);
}

core::Result<std::string> run_google_drive_status(CommandContext&, const core::Json&) { return core::fail(kNotYet); }
core::Result<std::string> run_disconnect_google_drive(CommandContext&, const core::Json&) {
  return core::fail(kNotYet);
}

}  // namespace quillmere::app

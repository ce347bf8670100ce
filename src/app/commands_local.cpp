#include "app/commands.h"

namespace quillmere::app {
namespace {
constexpr const char* kNotYet = "This command is not available yet.";
}

core::Result<std::string> run_choose_folder(CommandContext&, const core::Json&) { return core::fail(kNotYet); }

core::Result<std::string> run_scan_folder(CommandContext&, const core::Json& args) {
  auto root = string_argument(args, "root", "scan_folder");
  if (!root) return std::move(root).take_error();
  return core::fail(kNotYet);
}

core::Result<std::string> run_trash_files(CommandContext&, const core::Json& args) {
  auto ids = string_array_argument(args, "ids", "trash_files");
  if (!ids) return std::move(ids).take_error();
  return core::fail(kNotYet);
}

}  // namespace quillmere::app

/*
 * Runs the three local-folder commands against the shared local state and folder picker. Each
 * turns its outcome into reply JSON or passes the error text on.
 */
#include "app/commands.h"

#include "core/json_writer.h"
#include "local/folder_approval.h"
#include "local/records.h"
#include "local/scan_command.h"
#include "local/trash_files.h"

namespace quillmere::app {

core::Result<std::string> run_choose_folder(CommandContext& context, const core::Json&) {
  auto chosen = local::choose_folder(context.local_state, context.folder_picker);
  if (!chosen) return std::move(chosen).take_error();
  // When choose_folder yields no folder the reply is JSON null; otherwise it is the path as one
  // JSON string.
  if (!*chosen) return std::string("null");
  std::string json;
  core::append_json_string(json, **chosen);
  return json;
}

core::Result<std::string> run_scan_folder(CommandContext& context, const core::Json& args) {
  auto root = string_argument(args, "root", "scan_folder");
  if (!root) return std::move(root).take_error();
  // scan_folder_reply builds the reply text itself, so no serializer is called here.
  return local::scan_folder_reply(context.local_state, *root);
}

core::Result<std::string> run_trash_files(CommandContext& context, const core::Json& args) {
  auto ids = string_array_argument(args, "ids", "trash_files");
  if (!ids) return std::move(ids).take_error();
  auto result = local::trash_files(context.local_state, *ids);
  if (!result) return std::move(result).take_error();
  return local::serialize_trash_result(*result);
}

}  // namespace quillmere::app

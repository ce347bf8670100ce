/*
 * Runs the Google Drive commands against the shared drive state. Each one forwards to the drive
 * module, passes any error text through unchanged and serializes a success as the reply JSON. Only
 * trash_google_drive_files reads its arguments; the others ignore theirs.
 */
#include "app/commands.h"
#include "drive/connect.h"
#include "drive/drive_records.h"
#include "drive/drive_scan.h"
#include "drive/drive_status.h"
#include "drive/drive_trash.h"
#include "local/records.h"

namespace quillmere::app {
namespace {

// Shared by connect and disconnect, which both answer with the drive status.
core::Result<std::string> status_reply(core::Result<drive::GoogleDriveStatus> status) {
  if (!status) return std::move(status).take_error();
  return drive::serialize_google_drive_status(*status);
}

}  // namespace

core::Result<std::string> run_connect_google_drive(CommandContext& context, const core::Json&) {
  return status_reply(drive::connect_google_drive(context.drive_state, context.url_opener));
}

core::Result<std::string> run_scan_google_drive(CommandContext& context, const core::Json&) {
  auto result = drive::scan_google_drive(context.drive_state);
  if (!result) return std::move(result).take_error();
  return drive::serialize_drive_scan_result(*result);
}

core::Result<std::string> run_trash_google_drive_files(CommandContext& context, const core::Json& args) {
  auto ids = string_array_argument(args, "ids", "trash_google_drive_files");
  if (!ids) return std::move(ids).take_error();
  auto moved = drive::trash_google_drive_files(context.drive_state, *ids);
  if (!moved) return std::move(moved).take_error();
  // The drive outcome is copied field by field into local::TrashResult, so this reply has the same
  // JSON shape as the trash_files reply.
  local::TrashResult result{std::move(moved->trashed_ids), {}};
  result.failed.reserve(moved->failed.size());
  for (auto& failure : moved->failed) result.failed.push_back({std::move(failure.id), std::move(failure.message)});
  return local::serialize_trash_result(result);
}

core::Result<std::string> run_google_drive_status(CommandContext& context, const core::Json&) {
  // google_drive_status yields the status directly rather than a Result, so this command has no
  // error path of its own.
  return drive::serialize_google_drive_status(drive::google_drive_status(context.drive_state));
}

core::Result<std::string> run_disconnect_google_drive(CommandContext& context, const core::Json&) {
  return status_reply(drive::disconnect_google_drive(context.drive_state));
}

}  // namespace quillmere::app

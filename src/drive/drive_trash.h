// trash_google_drive_files: moves the selected files of the last Drive scan to Drive's trash, one at
// a time, each only after a fresh read shows it unchanged and still trashable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_reader.h"
#include "core/result.h"
#include "drive/drive_records.h"
#include "drive/drive_state.h"

namespace quillmere::drive {

inline constexpr std::size_t kMaxDriveTrashIds = 1000;

inline constexpr const char* kRepeatedSelection = "The same Drive scan item was selected more than once";
inline constexpr const char* kNotInScan = "This item is not part of the active Drive scan; scan Drive again";
inline constexpr const char* kFileChanged = "This Drive file changed since the scan; scan Drive again";
inline constexpr const char* kTrashNotAllowed = "Google Drive no longer allows this file to be moved to Trash";
inline constexpr const char* kTrashNotConfirmed = "Google Drive did not confirm that this file reached Trash";

inline constexpr const char* kReadFieldsMask = "id,version,trashed,capabilities(canTrash)";
inline constexpr const char* kUpdateFieldsMask = "id,version,trashed,capabilities(canUntrash)";

// "A single Google Drive trash request is limited to 1000 files".
std::string drive_trash_limit_message();

// Which identifiers moved and which failed with what message, each list in request order. The
// command adapter writes it as the local side's TrashResult.
struct DriveTrashFailure {
  std::string id;
  std::string message;
};
struct DriveTrashResult {
  std::vector<std::string> trashed_ids;
  std::vector<DriveTrashFailure> failed;
};

// A file's state as a read or an update reports it.
struct CurrentDriveFile {
  std::optional<std::string> version;
  bool trashed = false;
  std::optional<DriveCapabilities> capabilities;
};

// Strict: a wrong type (a null `trashed` included), a member named twice or trailing data fail.
core::Result<CurrentDriveFile> deserialize_current_drive_file(std::string_view body);

// The trash command. Refuses more than kMaxDriveTrashIds at once, before taking the operation lock;
// then holds it to the end. Blocks.
core::Result<DriveTrashResult> trash_google_drive_files(GoogleDriveState& state, const std::vector<std::string>& ids);

}  // namespace quillmere::drive

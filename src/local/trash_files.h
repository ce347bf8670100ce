// The `trash_files` command: re-validates each selected file against the last completed scan and
// the disk, then moves it to the trash, one at a time in request order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "local/app_state.h"
#include "local/records.h"
#include "platform/file_system.h"

namespace quillmere::local {

inline constexpr std::size_t kMaxTrashRequest = 1000;

// One checked file, as the mover gets it: the entry `name` of the folder `parent` (reached from the
// approved folder's handle), its path as scanned, and the identity of the object that was checked.
struct TrashItem {
  const platform::DirectoryHandle& parent;
  const std::string& name;
  const std::filesystem::path& path;
  platform::FileIdentity identity;
};

// Moves one checked file to the trash; platform::move_to_trash in the application.
using TrashMover = std::function<core::Result<core::Unit>(const TrashItem&)>;

// The command: refuses more than kMaxTrashRequest ids, then runs the job on the calling thread.
// Answers which ids moved and which failed (each id in exactly one list, request order), or a
// message for the whole request. Worker threads only.
core::Result<TrashResult> trash_files(AppState& state, const std::vector<std::string>& ids, const TrashMover& mover);
core::Result<TrashResult> trash_files(AppState& state, const std::vector<std::string>& ids);

// Holds the manifest lock from the first item to the last.
core::Result<TrashResult> trash_files_blocking(const std::vector<std::string>& ids, SharedManifest manifest,
                                               const TrashMover& mover);

// The items, with the manifest already locked; removes the entry of each moved file.
core::Result<TrashResult> trash_scan_items(const std::vector<std::string>& ids, ScanManifest& manifest,
                                           const TrashMover& mover);

// "Unable to revalidate the scanned file: " + a checksum message.
std::string revalidation_checksum_error(const std::string& checksum_message);
// "Unable to complete file revalidation: " + the I/O error text.
std::string final_revalidation_error(const std::string& io_error);

}  // namespace quillmere::local

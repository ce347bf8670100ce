// scan_google_drive: lists every Drive file that is neither trashed nor a folder, page by page, and
// replaces the Drive scan index with what it accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/result.h"
#include "drive/drive_records.h"
#include "drive/drive_state.h"

namespace quillmere::drive {

inline constexpr std::size_t kMaxDriveScanFiles = 100'000;
inline constexpr std::size_t kMaxDriveScanWarnings = 100;

inline constexpr const char* kIncompleteSearchWarning =
    "Google reported an incomplete multi-Drive search. The indexed results are partial.";
inline constexpr const char* kRepeatedPageTokenWarning =
    "Google repeated a Drive page token, so scanning stopped safely.";
inline constexpr const char* kTotalSizeWarning =
    "The aggregate Drive size exceeded the desktop interface's safe numeric range.";
// "Drive scanning stopped at the 100000-file safety limit."
std::string drive_scan_limit_warning();

inline constexpr const char* kFilesListQuery = "trashed=false and mimeType != 'application/vnd.google-apps.folder'";
inline constexpr const char* kFilesListFields =
    "nextPageToken,incompleteSearch,files(id,name,mimeType,size,modifiedTime,createdTime,viewedByMeTime,parents,"
    "driveId,version,md5Checksum,sha1Checksum,resourceKey,webViewLink,capabilities(canTrash))";

using DriveIndexMap = std::unordered_map<std::string, DriveScanIndexEntry>;

// The files.list URL on `files_endpoint` for one page; pageToken is sent whenever a token is given.
core::Result<std::string> build_files_list_url(std::string_view files_endpoint,
                                               const std::optional<std::string>& page_token);

// Empties the scan index (kScanIndexUnavailable when its lock is poisoned).
core::Result<core::Unit> begin_drive_scan(GoogleDriveState& state);
// Nothing of a truncated scan may be trashed: an empty map when `truncated`, else `entries`.
DriveIndexMap drive_index_for_commit(bool truncated, DriveIndexMap entries);
// Replaces the scan index with `entries` (kScanIndexUnavailable when its lock is poisoned).
core::Result<core::Unit> commit_drive_scan(GoogleDriveState& state, DriveIndexMap entries);

// The scan command. Holds the operation lock throughout; blocks.
core::Result<DriveScanResult> scan_google_drive(GoogleDriveState& state);

}  // namespace quillmere::drive

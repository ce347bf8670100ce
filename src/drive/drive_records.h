// The records of a Drive scan: the files.list page as Google sends it, what one listed file becomes
// (a DriveScanFile for the page, a DriveScanIndexEntry for a later trash request), and the reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "drive/drive_state.h"

namespace quillmere::drive {

// 2^53 - 1: the largest integer the page's numbers hold exactly.
inline constexpr std::uint64_t kMaxDriveSizeBytes = 9'007'199'254'740'991ULL;

struct DriveCapabilities {
  bool can_trash = false;
};

// One entry of a files.list page. Every member is optional (absent and null alike);
// validate_drive_file decides which ones a file needs.
struct DriveFileMetadata {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> mime_type;
  std::optional<std::string> size;
  std::optional<std::string> modified_time;
  std::optional<std::string> created_time;
  std::optional<std::string> viewed_by_me_time;
  std::optional<std::vector<std::string>> parents;
  std::optional<std::string> drive_id;
  std::optional<std::string> version;
  std::optional<std::string> md5_checksum;
  std::optional<std::string> sha1_checksum;
  std::optional<std::string> resource_key;
  std::optional<std::string> web_view_link;
  std::optional<DriveCapabilities> capabilities;
};

struct DriveFileListResponse {
  std::vector<DriveFileMetadata> files;
  std::optional<std::string> next_page_token;
  bool incomplete_search = false;
};

struct DriveScanFile {
  std::string id;  // the scan identifier: a fresh UUID v4
  std::string name;
  std::uint64_t size_bytes = 0;
  std::string modified_at;
  std::optional<std::string> created_at;
  std::optional<std::string> last_viewed_at;
  std::optional<std::string> mime_type;
  std::optional<std::string> checksum;
  std::optional<std::string> checksum_algorithm;  // "md5" or "sha1"; present exactly with checksum
  std::optional<std::string> parent_id;
  std::optional<std::string> web_view_link;
  bool can_trash = false;
};

struct DriveScanResult {
  std::vector<DriveScanFile> files;
  std::uint64_t total_size_bytes = 0;
  std::uint64_t warning_count = 0;
  std::vector<std::string> warnings;
  bool truncated = false;
};

// Parent key ("{driveId or my-drive}:{first parent}") to the parent identifier made up for one scan.
using DriveParentMap = std::unordered_map<std::string, std::string>;

struct ValidatedDriveFile {
  DriveScanFile file;
  DriveScanIndexEntry index_entry;
};

struct DriveChecksum {
  std::string checksum;
  std::string algorithm;
};

// Reads a files.list page strictly: a wrong member type, a member named twice, or anything but
// white space after the value makes the page unreadable. Objects, or arrays of the member values in
// declared order. The error text is for logs only.
core::Result<DriveFileListResponse> deserialize_drive_file_list_response(std::string_view body);
core::Result<DriveFileMetadata> deserialize_drive_file_metadata(const core::Json& value);
// The `capabilities` object: `canTrash`, false when absent.
core::Result<DriveCapabilities> deserialize_drive_capabilities(const core::Json& value);

// The accepted file and its index entry, or the warning text that rejects it. Draws fresh random
// identifiers; adds the file's folder to `parents` when it is new there.
core::Result<ValidatedDriveFile> validate_drive_file(DriveFileMetadata metadata, DriveParentMap& parents);

// A well-formed MD5 (32 hex digits) first, else a well-formed SHA-1 (40), lower-cased; else none.
std::optional<DriveChecksum> pick_drive_checksum(const std::optional<std::string>& md5,
                                                 const std::optional<std::string>& sha1);

// Compact JSON; absent optional members are written as null.
void serialize_drive_scan_file(core::JsonWriter& out, const DriveScanFile& file);
std::string serialize_drive_scan_result(const DriveScanResult& result);

}  // namespace quillmere::drive

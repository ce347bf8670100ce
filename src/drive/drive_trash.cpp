/*
 * Moves files from the last scan into Drive's trash under the operation lock, one identifier at a
 * time. Each identifier must be new in the request and present in the scan index. Its entry's
 * Drive id and resource key are used for a fresh GET of the file. A file already in Drive's trash
 * counts as moved; otherwise the PATCH setting trashed true is sent only while the file still has
 * the scanned version and may be trashed. Problems with one identifier go into the failed list and
 * the loop continues. The entry of a moved file is removed from the index, so a later request
 * reports it as not in the scan.
 */
#include "drive/drive_trash.h"

#include <functional>
#include <mutex>
#include <unordered_set>

#include "drive/drive_urls.h"
#include "drive/google_failure.h"
#include "drive/stored_credential.h"
#include "drive/token_provider.h"

namespace quillmere::drive {
namespace {

using core::Json;

// What happened to one identifier: moved (no message) or failed with a message.
using Outcome = std::optional<std::string>;

// json_body is set only for the update.
struct DriveFileRequest {
  std::string method;
  std::string url;
  std::optional<std::string> resource_key_header;
  std::optional<std::string> json_body;
};

// The replies to both the GET and the PATCH are parsed as CurrentDriveFile, so the update reply's
// trashed flag can be checked.
core::Result<CurrentDriveFile> send_drive_file_request(GoogleDriveState& state, DriveFileRequest request) {
  DriveRequest drive_request;
  drive_request.method = std::move(request.method);
  drive_request.url = std::move(request.url);
  drive_request.resource_keys = std::move(request.resource_key_header);
  drive_request.json_body = std::move(request.json_body);
  const AccessTokenProvider access_token = [&state](bool force) { return current_access_token(state, force); };
  const std::function<core::Result<CurrentDriveFile>(std::string_view)> read = [](std::string_view body) {
    return deserialize_current_drive_file(body);
  };
  return send_drive_request_as(state, drive_request, access_token, read);
}

// Steps 3 to 12 for one identifier that is not a repeat: the index entry, the fresh read, the
// checks and the update.
Outcome trash_one(GoogleDriveState& state, const std::string& files_endpoint, const DriveScanIndexEntry& entry) {
  std::optional<std::string> resource_keys;
  // The header value is the Drive id, a slash and the key; id "abc" with key "k1" gives "abc/k1".
  if (entry.resource_key) resource_keys = entry.file_id + "/" + *entry.resource_key;

  auto read_url = build_drive_file_url(files_endpoint, entry.file_id, kReadFieldsMask);
  if (!read_url) return read_url.error();
  auto current = send_drive_file_request(state, {"GET", std::move(*read_url), resource_keys, std::nullopt});
  if (!current) return current.error();
  // Counted as moved even when the version has changed, because the version check comes after
  // this.
  if (current->trashed) return std::nullopt;  // already in Drive's trash
  // A missing version also counts as a changed file.
  if (!current->version || *current->version != entry.version) return std::string(kFileChanged);
  if (!current->capabilities || !current->capabilities->can_trash) return std::string(kTrashNotAllowed);

  auto update_url = build_drive_file_url(files_endpoint, entry.file_id, kUpdateFieldsMask);
  if (!update_url) return update_url.error();
  auto updated = send_drive_file_request(
      state, {"PATCH", std::move(*update_url), resource_keys, std::string("{\"trashed\":true}")});
  if (!updated) return updated.error();
  // The PATCH reply itself must show trashed true, even when the request succeeded.
  if (!updated->trashed) return std::string(kTrashNotConfirmed);
  return std::nullopt;
}

}  // namespace

std::string drive_trash_limit_message() {
  return "A single Google Drive trash request is limited to " + std::to_string(kMaxDriveTrashIds) + " files";
}

core::Result<CurrentDriveFile> deserialize_current_drive_file(std::string_view body) {
  auto document = core::parse_json_strict(body);
  if (!document) return std::move(document).take_error();
  if (!document->is_object()) return core::fail("expected a map");
  CurrentDriveFile file;
  // An absent or null version leaves it unset, which trash_one treats as a changed file.
  if (const Json* version = core::find_json_member(*document, "version"); version != nullptr && !version->is_null()) {
    auto text = core::read_json_string(*version);
    if (!text) return std::move(text).take_error();
    file.version = std::move(*text);
  }
  // Unlike version and capabilities, trashed has no null case: any present value is read with
  // read_json_bool.
  if (const Json* trashed = core::find_json_member(*document, "trashed")) {
    auto flag = core::read_json_bool(*trashed);
    if (!flag) return std::move(flag).take_error();
    file.trashed = *flag;
  }
  if (const Json* capabilities = core::find_json_member(*document, "capabilities");
      capabilities != nullptr && !capabilities->is_null()) {
    auto read = deserialize_drive_capabilities(*capabilities);
    if (!read) return std::move(read).take_error();
    file.capabilities = *read;
  }
  return file;
}

core::Result<DriveTrashResult> trash_google_drive_files(GoogleDriveState& state, const std::vector<std::string>& ids) {
  // Checked before the operation lock is taken, so an oversized request fails without waiting for
  // other commands.
  if (ids.size() > kMaxDriveTrashIds) return core::fail(drive_trash_limit_message());
  std::lock_guard operation(state.operation_lock);
  if (auto loaded = ensure_credential_loaded(state); !loaded) return std::move(loaded).take_error();
  if (auto connected = require_drive_connection(state); !connected) return std::move(connected).take_error();

  const std::string files_endpoint = drive_files_endpoint(state.client->endpoints());
  DriveTrashResult result;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    // A repeat fails without any network call, while its first occurrence is handled normally.
    if (!seen.insert(id).second) {
      result.failed.push_back({id, kRepeatedSelection});
      continue;
    }
    // The entry is copied out, so the index lock is not held during the network requests.
    auto entry = state.scan_index.with([&](DriveScanIndex& index) -> std::optional<DriveScanIndexEntry> {
      const auto found = index.entries.find(id);
      if (found == index.entries.end()) return std::nullopt;
      return found->second;
    });
    // A poisoned index lock fails the whole request, and the outcomes gathered so far are dropped.
    if (!entry) return std::move(entry).take_error();
    if (!*entry) {
      result.failed.push_back({id, kNotInScan});
      continue;
    }
    // trash_one returns a message on failure and nothing on success.
    if (Outcome outcome = trash_one(state, files_endpoint, **entry)) {
      result.failed.push_back({id, std::move(*outcome)});
      continue;
    }
    // A poisoned index lock here leaves the entry behind; the file has still moved.
    (void)state.scan_index.with([&](DriveScanIndex& index) { index.entries.erase(id); });
    result.trashed_ids.push_back(id);
  }
  return result;
}

}  // namespace quillmere::drive

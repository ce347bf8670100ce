/*
 * Runs the Drive scan command under the operation lock: it checks the client identifier, loads and
 * requires the credential, empties the scan index, then fetches files.list pages in a loop. Each
 * listed entry goes through validate_drive_file, and ScanWork collects the accepted files, their
 * index entries and the warnings. The loop ends when a page has no next token, when the file limit
 * is reached, or when a page token repeats. Afterwards the total size is clamped and the index is
 * committed, empty when the scan was truncated. Because the index is emptied first, a scan that
 * fails partway leaves nothing to trash.
 */
#include "drive/drive_scan.h"

#include <limits>
#include <mutex>
#include <unordered_set>

#include "drive/client_id.h"
#include "drive/drive_urls.h"
#include "drive/google_failure.h"
#include "drive/stored_credential.h"
#include "drive/token_provider.h"

namespace quillmere::drive {
namespace {

constexpr std::string_view kFolderType = "application/vnd.google-apps.folder";

// Clamps at the uint64 maximum instead of wrapping; for example, max-1 plus 5 gives b=5 >
// max-(max-1)=1, so the result is max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Accumulator for one scan_google_drive call; nothing in it outlives the call except what is
// committed or returned.
struct ScanWork {
  DriveScanResult result;
  DriveIndexMap index;
  std::unordered_set<std::string> seen_file_ids;
  std::unordered_set<std::string> seen_page_tokens;
  DriveParentMap parents;

  // warning_count counts every warning, while warnings keeps only the first kMaxDriveScanWarnings
  // texts; 150 rejected files give a count of 150 and 100 stored texts.
  void warn(std::string text) {
    result.warning_count = saturating_add(result.warning_count, 1);
    if (result.warnings.size() < kMaxDriveScanWarnings) result.warnings.push_back(std::move(text));
  }
  // Setting truncated here also makes the commit store an empty index.
  void stop_at_limit() {
    result.truncated = true;
    warn(drive_scan_limit_warning());
  }
};

}  // namespace

std::string drive_scan_limit_warning() {
  return "Drive scanning stopped at the " + std::to_string(kMaxDriveScanFiles) + "-file safety limit.";
}

core::Result<std::string> build_files_list_url(std::string_view files_endpoint,
                                               const std::optional<std::string>& page_token) {
  FormPairs query{{"q", kFilesListQuery},        {"spaces", "drive"},
                  {"corpora", "allDrives"},      {"includeItemsFromAllDrives", "true"},
                  {"supportsAllDrives", "true"}, {"pageSize", "1000"},
                  {"fields", kFilesListFields}};
  // The first page is requested without pageToken.
  if (page_token) query.emplace_back("pageToken", *page_token);
  return url_with_query(files_endpoint, query, kFilesEndpointInvalid);
}

core::Result<core::Unit> begin_drive_scan(GoogleDriveState& state) {
  return state.scan_index.with([](DriveScanIndex& index) { index.entries.clear(); });
}

DriveIndexMap drive_index_for_commit(bool truncated, DriveIndexMap entries) {
  if (truncated) return {};
  return entries;
}

core::Result<core::Unit> commit_drive_scan(GoogleDriveState& state, DriveIndexMap entries) {
  return state.scan_index.with([&](DriveScanIndex& index) { index.entries = std::move(entries); });
}

core::Result<DriveScanResult> scan_google_drive(GoogleDriveState& state) {
  // Held across every page request and the commit, so no other Drive command runs between the
  // index being emptied and being replaced.
  std::lock_guard operation(state.operation_lock);
  if (auto client_id = resolve_google_client_id(); !client_id) return std::move(client_id).take_error();
  if (auto loaded = ensure_credential_loaded(state); !loaded) return std::move(loaded).take_error();
  if (auto connected = require_drive_connection(state); !connected) return std::move(connected).take_error();
  if (auto begun = begin_drive_scan(state); !begun) return std::move(begun).take_error();

  const std::string files_endpoint = drive_files_endpoint(state.client->endpoints());
  const AccessTokenProvider access_token = [&state](bool force) { return current_access_token(state, force); };
  const std::function<core::Result<DriveFileListResponse>(std::string_view)> read_page = [](std::string_view body) {
    return deserialize_drive_file_list_response(body);
  };

  ScanWork work;
  std::optional<std::string> page_token;
  while (true) {
    auto url = build_files_list_url(files_endpoint, page_token);
    if (!url) return std::move(url).take_error();
    DriveRequest request;
    request.url = std::move(*url);
    auto page = send_drive_request_as(state, request, access_token, read_page);
    if (!page) return std::move(page).take_error();

    if (page->incomplete_search) {
      work.result.truncated = true;
      work.warn(kIncompleteSearchWarning);
    }
    bool hit_limit = false;
    for (auto& entry : page->files) {
      // Checked before each entry, so reaching exactly kMaxDriveScanFiles with the last entry of
      // the last page does not truncate; only a further entry, or a further page (checked below),
      // does.
      if (work.result.files.size() >= kMaxDriveScanFiles) {
        work.stop_at_limit();
        hit_limit = true;
        break;
      }
      // Folders are skipped without a warning, although the query already excludes them.
      if (entry.mime_type && *entry.mime_type == kFolderType) continue;
      // A Drive id seen earlier in this scan is dropped silently and the first occurrence wins;
      // entries with no id go on to validate_drive_file.
      if (entry.id && !work.seen_file_ids.insert(*entry.id).second) continue;
      auto accepted = validate_drive_file(std::move(entry), work.parents);
      if (!accepted) {
        work.warn(accepted.error());
        continue;
      }
      work.result.total_size_bytes = saturating_add(work.result.total_size_bytes, accepted->file.size_bytes);
      // Keyed by the fresh scan identifier, which is what trash requests later look up.
      work.index.emplace(accepted->file.id, std::move(accepted->index_entry));
      work.result.files.push_back(std::move(accepted->file));
    }
    // Breaking here on hit_limit keeps the limit warning from being recorded a second time by the
    // check below.
    if (hit_limit || !page->next_page_token) break;
    if (work.result.files.size() >= kMaxDriveScanFiles) {
      work.stop_at_limit();
      break;
    }
    // A token already used would make the loop request the same pages again; marking the scan
    // truncated also leaves the committed index empty.
    if (!work.seen_page_tokens.insert(*page->next_page_token).second) {
      work.result.truncated = true;
      work.warn(kRepeatedPageTokenWarning);
      break;
    }
    page_token = std::move(page->next_page_token);
  }

  if (work.result.total_size_bytes > kMaxDriveSizeBytes) {
    work.result.total_size_bytes = kMaxDriveSizeBytes;
    work.warn(kTotalSizeWarning);
  }
  // Truncation from an incomplete search, the file limit or a repeated token all commit an empty
  // index, while the files found are still returned.
  auto committed = commit_drive_scan(state, drive_index_for_commit(work.result.truncated, std::move(work.index)));
  if (!committed) return std::move(committed).take_error();
  return std::move(work.result);
}

}  // namespace quillmere::drive

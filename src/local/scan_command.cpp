#include "local/scan_command.h"

#include <exception>

#include "local/folder_approval.h"
#include "local/folder_scan.h"

namespace quillmere::local {
namespace {

using Entries = ManifestEntries;

// The steps of one scan command around the blocking scan. `finish` turns the result into the
// command's answer and fills the new manifest entries; it runs outside any lock, before the
// generation check, and its answer is given only when the manifest records this scan.
template <class Answer, class Finish>
core::Result<Answer> scan_and_record(AppState& state, const std::string& root, const FolderScanner& scanner,
                                     Finish finish) {
  auto canonical = validate_root_folder(std::filesystem::path(root));
  if (!canonical) return std::move(canonical).take_error();
  if (auto approved = ensure_approved_root(*canonical, state); !approved) return std::move(approved).take_error();

  auto generation = state.scan_manifest->with([](ScanManifest& manifest) { return manifest.reset(); });
  if (!generation) return std::move(generation).take_error();

  // Another folder may have been chosen between the first look-up and the reset.
  if (auto approved = ensure_approved_root(*canonical, state); !approved) return std::move(approved).take_error();

  ScanResult result;
  try {
    result = scanner(*canonical);
  } catch (const std::exception& e) {
    return core::fail(std::string("The folder scan could not finish: ") + e.what());
  }

  Entries entries;
  entries.reserve(result.files.size());
  Answer answer = finish(std::move(result), entries);

  auto recorded = state.scan_manifest->with([&](ScanManifest& manifest) -> core::Result<core::Unit> {
    if (manifest.generation != *generation) {
      return core::fail("This scan was superseded by a newer folder selection or scan");
    }
    manifest.root = *canonical;
    manifest.entries.swap(entries);
    return core::Unit{};
  });
  // The replaced map (or the discarded new one) is freed here, outside the lock.
  if (!recorded) return std::move(recorded).take_error();
  return answer;
}

}  // namespace

void build_manifest_entries(const std::vector<ScanFile>& files, Entries& entries) {
  for (const ScanFile& file : files) {
    entries.insert_or_assign(file.id, ManifestEntry{file.path, file.checksum, file.size_bytes, file.modified_time});
  }
}

void build_manifest_entries(std::vector<ScanFile>&& files, Entries& entries) {
  for (ScanFile& file : files) {
    entries.insert_or_assign(std::move(file.id), ManifestEntry{std::move(file.path), std::move(file.checksum),
                                                               file.size_bytes, file.modified_time});
  }
}

core::Result<ScanResult> scan_folder(AppState& state, const std::string& root, const FolderScanner& scanner) {
  return scan_and_record<ScanResult>(state, root, scanner, [](ScanResult&& result, Entries& entries) {
    build_manifest_entries(result.files, entries);
    return std::move(result);
  });
}

core::Result<ScanResult> scan_folder(AppState& state, const std::string& root) {
  return scan_folder(state, root, scan_folder_blocking);
}

core::Result<std::string> scan_folder_reply(AppState& state, const std::string& root, const FolderScanner& scanner) {
  return scan_and_record<std::string>(state, root, scanner, [](ScanResult&& result, Entries& entries) {
    std::string reply = serialize_scan_result(result);
    // Written already, the records give their identifiers and paths to the manifest.
    build_manifest_entries(std::move(result.files), entries);
    return reply;
  });
}

core::Result<std::string> scan_folder_reply(AppState& state, const std::string& root) {
  return scan_folder_reply(state, root, scan_folder_blocking);
}

}  // namespace quillmere::local

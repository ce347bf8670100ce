#include "local/scan_command.h"

#include <exception>

#include "local/folder_approval.h"
#include "local/folder_scan.h"

namespace quillmere::local {

void build_manifest_entries(const std::vector<ScanFile>& files,
                            std::unordered_map<std::string, ManifestEntry>& entries) {
  for (const ScanFile& file : files) {
    entries.insert_or_assign(file.id,
                             ManifestEntry{file.os_path(), file.checksum, file.size_bytes, file.modified_time});
  }
}

core::Result<ScanResult> scan_folder(AppState& state, const std::string& root, const FolderScanner& scanner) {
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

  std::unordered_map<std::string, ManifestEntry> entries;
  entries.reserve(result.files.size());
  build_manifest_entries(result.files, entries);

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
  return result;
}

core::Result<ScanResult> scan_folder(AppState& state, const std::string& root) {
  return scan_folder(state, root, scan_folder_blocking);
}

}  // namespace quillmere::local

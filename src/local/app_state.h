// The shared state of the local side: the manifest of the last completed scan and the approved folder.
// Nothing of it is written to disk; it lives as long as the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file_time.h"
#include "core/guarded.h"

namespace quillmere::local {

inline constexpr const char* kManifestUnavailable = "The scan-manifest state is unavailable";
inline constexpr const char* kRootsUnavailable = "The approved-folder state is unavailable";

// One scanned file as remembered for the re-validation before it is moved to the trash.
struct ManifestEntry {
  std::filesystem::path path;           // the canonical root joined with the entry names
  std::optional<std::string> checksum;  // lower-case hex SHA-256, when the scan computed one
  std::uint64_t size_bytes = 0;
  core::FileTime modified_time;
};

struct ScanManifest {
  std::optional<std::filesystem::path> root;  // none while no scan has completed since the last reset
  std::unordered_map<std::string, ManifestEntry> entries;
  std::uint64_t generation = 0;  // raised by one at every reset

  // Empties the manifest and raises the generation; returns the new generation.
  std::uint64_t reset() {
    root.reset();
    entries.clear();
    return ++generation;
  }
};

using GuardedManifest = core::Guarded<ScanManifest>;
using SharedManifest = std::shared_ptr<GuardedManifest>;

// At most one canonical folder path: choosing a folder replaces it.
struct ApprovedRoots {
  std::vector<std::filesystem::path> paths;
};

struct AppState {
  SharedManifest scan_manifest;
  core::Guarded<ApprovedRoots> approved_roots{kRootsUnavailable};
};

// A new manifest handle: no root, no entries, generation 0.
SharedManifest new_scan_manifest();

}  // namespace quillmere::local

// The shared state of the local side: the manifest of the last completed scan and the approved folder.
// Nothing of it is written to disk; it lives as long as the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_time.h"
#include "core/guarded.h"

namespace quillmere::local {

inline constexpr const char* kManifestUnavailable = "The scan-manifest state is unavailable";
inline constexpr const char* kRootsUnavailable = "The approved-folder state is unavailable";

// One scanned file as remembered for the re-validation before it is moved to the trash.
struct ManifestEntry {
  std::string path;                     // the canonical root joined with the entry names (the OS path's bytes)
  std::optional<std::string> checksum;  // lower-case hex SHA-256, when the scan computed one
  std::uint64_t size_bytes = 0;
  core::FileTime modified_time;
};

// The manifest's entries by scan identifier (exact text). Kept flat, one array of entries and one
// open-addressing index, so that recording and dropping a 100,000-file scan costs no allocation
// per entry beyond the texts the entries own. Iteration order is unspecified.
class ManifestEntries {
 public:
  using Item = std::pair<std::string, ManifestEntry>;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear();
  void reserve(std::size_t count);
  void swap(ManifestEntries& other) noexcept;

  // Adds the entry of `id`, or replaces the one it has.
  void insert_or_assign(std::string id, ManifestEntry entry);
  // The entry of `id`, or nullptr.
  ManifestEntry* find(std::string_view id);
  const ManifestEntry* find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  // The entry of `id`; throws std::out_of_range when there is none.
  const ManifestEntry& at(std::string_view id) const;
  // Removes the entry of `id`; false when there was none.
  bool erase(std::string_view id);

  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kErased = 0xFFFFFFFF;

  // The index slot that holds `id`, or where it would go; slots hold item positions plus one.
  std::size_t slot_of(std::string_view id) const;
  void rebuild_index(std::size_t capacity);

  std::vector<Item> items_;
  std::vector<std::uint32_t> slots_;
  std::size_t used_slots_ = 0;  // slots not empty, erased ones included
};

struct ScanManifest {
  std::optional<std::filesystem::path> root;  // none while no scan has completed since the last reset
  ManifestEntries entries;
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

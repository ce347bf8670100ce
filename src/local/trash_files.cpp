#include "local/trash_files.h"

#include <exception>
#include <unordered_set>

#include "local/checksum.h"
#include "local/folder_approval.h"
#include "platform/file_system.h"
#include "platform/trash.h"

namespace quillmere::local {
namespace {

using platform::FileKind;

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The checks of one item, in order; the first that fails gives the item's message.
core::Result<core::Unit> trash_one(const ManifestEntry& entry, const std::filesystem::path& root,
                                   const TrashMover& mover) {
  auto first = platform::read_metadata(entry.path);
  if (!first) return core::fail("Unable to inspect the selected file: " + first.error());
  if (first->kind == FileKind::symlink || first->kind == FileKind::other) {
    return core::fail("Symbolic links and reparse points cannot be moved by Quillmere");
  }
  if (first->kind == FileKind::directory) return core::fail("Only regular files can be moved to Trash");

  auto canonical = platform::canonical_path(entry.path);
  if (!canonical) return core::fail("Unable to resolve the selected file: " + canonical.error());
  if (!same_path(*canonical, entry.path)) return core::fail("The selected path changed since the scan");

  auto current = platform::read_metadata(*canonical);
  if (!current) return core::fail("Unable to re-check the selected file: " + current.error());
  if (current->kind != FileKind::regular) return core::fail("The selected path changed during validation");
  if (current->size != entry.size_bytes || current->modified != entry.modified_time) {
    return core::fail("The file changed since it was scanned; scan the folder again");
  }

  if (entry.checksum) {
    auto digest = hash_checksum_candidate(*canonical, root, entry.size_bytes);
    if (!digest) return core::fail(revalidation_checksum_error(digest.error()));
    if (!equal_ignoring_ascii_case(*digest, *entry.checksum)) {
      return core::fail("The file contents changed since the scan; scan again");
    }
    auto last = platform::read_metadata(*canonical);
    if (!last) return core::fail(final_revalidation_error(last.error()));
    if (last->kind != FileKind::regular || last->size != entry.size_bytes || last->modified != current->modified) {
      return core::fail("The file changed during final validation");
    }
  }

  auto moved = mover(*canonical);
  if (!moved) return core::fail("The operating system could not move this file to Trash: " + moved.error());
  return core::Unit{};
}

}  // namespace

std::string revalidation_checksum_error(const std::string& checksum_message) {
  return "Unable to revalidate the scanned file: " + checksum_message;
}

std::string final_revalidation_error(const std::string& io_error) {
  return "Unable to complete file revalidation: " + io_error;
}

core::Result<TrashResult> trash_scan_items(const std::vector<std::string>& ids, ScanManifest& manifest,
                                           const TrashMover& mover) {
  if (!manifest.root) return core::fail("There is no active completed scan");
  TrashResult result;
  std::unordered_set<std::string> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) {
      result.failed.push_back({id, "The same scan item was selected more than once"});
      continue;
    }
    const auto entry = manifest.entries.find(id);
    if (entry == manifest.entries.end()) {
      result.failed.push_back({id, "This item is not part of the active scan; scan the folder again"});
      continue;
    }
    auto outcome = trash_one(entry->second, *manifest.root, mover);
    if (!outcome) {
      result.failed.push_back({id, outcome.error()});
      continue;
    }
    manifest.entries.erase(entry);
    result.trashed_ids.push_back(id);
  }
  return result;
}

core::Result<TrashResult> trash_files_blocking(const std::vector<std::string>& ids, SharedManifest manifest,
                                               const TrashMover& mover) {
  return manifest->with([&](ScanManifest& locked) { return trash_scan_items(ids, locked, mover); });
}

core::Result<TrashResult> trash_files(AppState& state, const std::vector<std::string>& ids, const TrashMover& mover) {
  if (ids.size() > kMaxTrashRequest) {
    return core::fail("A single trash request is limited to " + std::to_string(kMaxTrashRequest) + " files");
  }
  try {
    return trash_files_blocking(ids, state.scan_manifest, mover);
  } catch (const std::exception& e) {
    return core::fail(std::string("The trash operation could not finish: ") + e.what());
  }
}

core::Result<TrashResult> trash_files(AppState& state, const std::vector<std::string>& ids) {
  return trash_files(state, ids, platform::move_to_trash);
}

}  // namespace quillmere::local

#include "local/trash_files.h"

#include <exception>
#include <optional>
#include <unordered_set>

#include "local/checksum.h"
#include "local/rooted_path.h"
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

// The items of one request are reached from one handle on the approved folder: each file's folder
// is opened below it without following a link (see rooted_path.h), every check after that is made
// through that folder's handle, and the move renames the entry of that same handle. Whatever is
// renamed or swapped meanwhile, the object moved is the object checked, and nothing outside the
// approved folder is ever reached.
class ItemChecks {
 public:
  ItemChecks(const std::filesystem::path& root, const TrashMover& mover)
      : root_(root), checksums_(root), mover_(mover) {}

  // The checks of one item, in order; the first that fails gives the item's message.
  core::Result<core::Unit> trash_one(const ManifestEntry& entry) {
    std::optional<platform::DirectoryHandle> parent;
    std::string name;
    if (const auto& root = checksums_.root_handle()) {
      if (auto split = split_below(entry.path, root_.native())) {
        auto opened = root->open_beneath(split->parent);
        // The way down fails exactly where the path itself could not be inspected.
        if (!opened) return core::fail(inspect_error(opened.error()));
        if (*opened) {
          parent = std::move(*opened);
          name = std::move(split->name);
        }
      }
    }
    if (!parent) return refuse_unreachable(std::filesystem::path(entry.path));

    auto first = parent->metadata_of(name);
    if (!first) return core::fail(inspect_error(first.error()));
    if (first->kind == FileKind::symlink || first->kind == FileKind::other) return core::fail(kLinkRefused);
    if (first->kind == FileKind::directory) return core::fail(kFolderRefused);
    // Reached through plain folders from the root and not a link itself: the path is its own
    // canonical form.

    auto current = parent->metadata_of(name);
    if (!current) return core::fail("Unable to re-check the selected file: " + current.error());
    if (current->kind != FileKind::regular) return core::fail("The selected path changed during validation");
    if (current->size != entry.size_bytes || current->modified != entry.modified_time) {
      return core::fail("The file changed since it was scanned; scan the folder again");
    }

    platform::FileIdentity checked = current->identity();
    if (entry.checksum) {
      auto digest = checksums_.hash_entry(*parent, name, entry.size_bytes);
      if (!digest) return core::fail(revalidation_checksum_error(digest.error()));
      if (!equal_ignoring_ascii_case(*digest, *entry.checksum)) {
        return core::fail("The file contents changed since the scan; scan again");
      }
      auto last = parent->metadata_of(name);
      if (!last) return core::fail(final_revalidation_error(last.error()));
      if (last->kind != FileKind::regular || last->size != entry.size_bytes || last->modified != current->modified ||
          last->identity() != checked) {
        return core::fail("The file changed during final validation");
      }
    }

    const std::filesystem::path path(entry.path);
    auto moved = mover_(TrashItem{*parent, name, path, checked});
    if (!moved) return core::fail("The operating system could not move this file to Trash: " + moved.error());
    return core::Unit{};
  }

 private:
  static std::string inspect_error(const std::string& io_error) {
    return "Unable to inspect the selected file: " + io_error;
  }

  // A file that cannot be reached through plain folders below the root is never moved; its path
  // decides which check it fails, as the path alone would.
  static core::Result<core::Unit> refuse_unreachable(const std::filesystem::path& path) {
    auto first = platform::read_metadata(path);
    if (!first) return core::fail(inspect_error(first.error()));
    if (first->kind == FileKind::symlink || first->kind == FileKind::other) return core::fail(kLinkRefused);
    if (first->kind == FileKind::directory) return core::fail(kFolderRefused);
    auto canonical = platform::canonical_path(path);
    if (!canonical) return core::fail("Unable to resolve the selected file: " + canonical.error());
    return core::fail("The selected path changed since the scan");
  }

  static constexpr const char* kLinkRefused = "Symbolic links and reparse points cannot be moved by Quillmere";
  static constexpr const char* kFolderRefused = "Only regular files can be moved to Trash";

  const std::filesystem::path& root_;
  RootedChecksums checksums_;
  const TrashMover& mover_;
};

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
  ItemChecks checks(*manifest.root, mover);
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) {
      result.failed.push_back({id, "The same scan item was selected more than once"});
      continue;
    }
    const ManifestEntry* entry = manifest.entries.find(id);
    if (entry == nullptr) {
      result.failed.push_back({id, "This item is not part of the active scan; scan the folder again"});
      continue;
    }
    auto outcome = checks.trash_one(*entry);
    if (!outcome) {
      result.failed.push_back({id, outcome.error()});
      continue;
    }
    manifest.entries.erase(id);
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
  return trash_files(state, ids, [](const TrashItem& item) {
    return platform::move_to_trash(item.parent, item.name, item.path, item.identity);
  });
}

}  // namespace quillmere::local

/*
 * Approves exactly one root folder and checks paths against it. choose_folder takes the picker's
 * choice, has validate_root_folder check it and resolve it to its canonical form, replaces the
 * approved roots with it, and then resets the scan manifest. ensure_approved_root later compares a
 * canonical path with the approved one under the roots lock. Every comparison works on non-empty
 * path components.
 */
#include "local/folder_approval.h"

#include <algorithm>
#include <vector>

#include "core/utf8.h"
#include "platform/file_system.h"

namespace quillmere::local {
namespace {

// The non-empty components of `path` (std::filesystem yields an empty name for a trailing separator).
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

}  // namespace

std::string path_to_string(const std::filesystem::path& path) { return core::utf8_lossy(path.native()); }

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  // For example, "/a/b/" and "/a/b" compare equal, but no link or ".." is resolved, so both sides
  // must already be canonical.
  return components(a) == components(b);
}

bool is_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto inner = components(path);
  const auto outer = components(root);
  // Whole components are compared, so "/ab" is not inside "/a", and "/a" is not strictly inside
  // itself.
  return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

core::Result<std::filesystem::path> validate_root_folder(const std::filesystem::path& path) {
  if (!path.is_absolute()) return core::fail("The folder path must be absolute");
  const std::string shown = path_to_string(path);
  auto metadata = platform::read_metadata(path);
  if (!metadata) return core::fail("Unable to inspect '" + shown + "': " + metadata.error());
  // Only a link counts against the chosen folder itself: a mounted volume may be chosen as a whole.
  if (metadata->kind == platform::FileKind::symlink) {
    return core::fail("Symbolic links and reparse points cannot be approved as roots");
  }
  if (metadata->kind != platform::FileKind::directory) return core::fail("'" + shown + "' is not a folder");
  auto canonical = platform::canonical_path(path);
  if (!canonical) return core::fail("Unable to resolve '" + shown + "': " + canonical.error());
  // The answer is sent as text by path_to_string, which replaces ill-formed bytes. A non-UTF-8
  // path would therefore come back naming a different folder.
  if (!core::is_valid_utf8(canonical->native())) {
    return core::fail("The selected folder path cannot be represented safely");
  }
  return std::move(canonical).value();
}

core::Result<core::Unit> ensure_approved_root(const std::filesystem::path& canonical, AppState& state) {
  return state.approved_roots.with([&](ApprovedRoots& roots) -> core::Result<core::Unit> {
    const bool approved = std::any_of(roots.paths.begin(), roots.paths.end(),
                                      [&](const std::filesystem::path& root) { return same_path(root, canonical); });
    if (!approved) return core::fail("This folder was not selected with the Quillmere folder picker");
    return core::Unit{};
  });
}

core::Result<std::optional<std::string>> choose_folder(AppState& state, platform::FolderPicker& picker) {
  const auto picked = picker.pick_folder();
  if (!picked) return core::fail("The selected location is not a local folder: " + picked.error());
  // When the user cancels, the function returns here, before the roots or the manifest are
  // touched.
  if (!*picked) return std::optional<std::string>();

  auto canonical = validate_root_folder(**picked);
  if (!canonical) return std::move(canonical).take_error();

  auto approved = state.approved_roots.with([&](ApprovedRoots& roots) {
    roots.paths.clear();
    roots.paths.push_back(*canonical);
  });
  if (!approved) return std::move(approved).take_error();

  // The reset runs after the new root is stored. If the reset fails, its error is returned while
  // the new root stays approved.
  auto reset = state.scan_manifest->with([](ScanManifest& manifest) { manifest.reset(); });
  if (!reset) return std::move(reset).take_error();
  return std::optional<std::string>(path_to_string(*canonical));
}

}  // namespace quillmere::local

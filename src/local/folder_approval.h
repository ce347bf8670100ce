// The approved folder: choosing it in the folder picker, checking a folder path, and the look-up of
// the approved root that a scan makes first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "local/app_state.h"
#include "platform/host_services.h"

namespace quillmere::local {

// `path` as UTF-8 text, with every ill-formed byte sequence replaced by U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

// Component-wise equality: repeated and trailing separators do not count, names compare exactly.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` begins with every component of `root` and has at least one more.
bool is_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// Checks that `path` names a folder that may be approved and returns its canonical path (links,
// "." and ".." resolved; valid UTF-8), or the user's message. No side effects, no lock.
core::Result<std::filesystem::path> validate_root_folder(const std::filesystem::path& path);

// Succeeds when `canonical` is the approved root; takes the roots lock for the look-up only.
core::Result<core::Unit> ensure_approved_root(const std::filesystem::path& canonical, AppState& state);

// The `choose_folder` command: shows the picker (blocking this thread until the user closes it),
// approves the chosen folder as the only root and empties the scan manifest. Answers the folder's
// canonical path, or nullopt when the user cancelled (then nothing changes). Worker threads only.
core::Result<std::optional<std::string>> choose_folder(AppState& state, platform::FolderPicker& picker);

}  // namespace quillmere::local

// Moving a file to the desktop trash (freedesktop.org Trash: the home trash, or the trash folder of
// the file's own volume), from where any file manager can restore it. Nothing here deletes.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace quillmere::platform {

// Moves the one file `path` to the trash. Fails with GIO's error text where no trash can take it
// (for example a file system without a usable trash folder). Any thread.
core::Result<core::Unit> move_to_trash(const std::filesystem::path& path);

}  // namespace quillmere::platform

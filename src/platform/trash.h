// Moving a file to the desktop trash (freedesktop.org Trash: the home trash, or the trash folder of
// the file's own volume), from where any file manager can restore it. Nothing here deletes.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "platform/file_system.h"

namespace quillmere::platform {

// Moves the entry `name` of the directory `parent` to the trash of its volume, through the handle:
// the object moved is the one `parent` holds under that name, never one reached by resolving a
// path again. `original` is the absolute path the entry was checked under; the trash records it
// so that a restore puts the file back there. `expected` is the identity of the object that was
// checked: a folder in its place is never moved, and any other object in its place is put back
// and the move fails. Fails with the reason where no trash on the file's volume can take it (it
// never falls back to deleting). Any thread.
core::Result<core::Unit> move_to_trash(const DirectoryHandle& parent, const std::string& name,
                                       const std::filesystem::path& original, FileIdentity expected);

}  // namespace quillmere::platform

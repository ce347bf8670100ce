// The two desktop services that commands ask of the host: the native folder picker and the user's
// default browser. The application serves them from GTK/GIO; tests and the command harness script them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quillmere::platform {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows the select-folder dialog and waits for the user: the chosen folder's path, or nullopt
  // when the user cancelled. Fails with the reason when the chosen location has no local path.
  // Called from worker threads, never from the GTK main thread.
  virtual core::Result<std::optional<std::filesystem::path>> pick_folder() = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `url` in the user's default browser; the error text says why it could not. Any thread.
  virtual core::Result<core::Unit> open_url(const std::string& url) = 0;
};

}  // namespace quillmere::platform

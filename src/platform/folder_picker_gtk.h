// The native folder picker of the desktop host: a GtkFileChooserNative in select-folder mode with
// GTK's defaults (no title, not modal), attached to the window and shown on the GTK main thread
// while the calling worker waits for the user's answer.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/host_services.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GFile GFile;

namespace quillmere::platform {

class GtkFolderPicker final : public FolderPicker {
 public:
  GtkFolderPicker() = default;
  GtkFolderPicker(const GtkFolderPicker&) = delete;
  GtkFolderPicker& operator=(const GtkFolderPicker&) = delete;

  // The window the dialog is attached to (may be null). Main thread only.
  void set_parent(GtkWindow* parent);

  // Worker threads only: the GTK main loop must be running to show the dialog. The chosen folder's
  // local path, or nullopt when the user cancelled or the picker was shut down; fails with
  // local_path_of's reason when the chosen location has none.
  core::Result<std::optional<std::filesystem::path>> pick_folder() override;

  // The local path of a location the dialog answered (a path, or a file URL naming one), or the
  // reason it has none. Any thread.
  static core::Result<std::filesystem::path> local_path_of(GFile* location);

  // Answers every waiting and every later pick with nullopt; called once the main loop has ended.
  void shut_down();

 private:
  struct Request;
  static int show_on_main_thread(void* request);

  std::mutex mutex_;
  std::condition_variable answered_;
  GtkWindow* parent_ = nullptr;  // touched on the main thread only
  bool shut_down_ = false;
};

}  // namespace quillmere::platform

// The native folder picker of the desktop host: a GtkFileChooserNative in select-folder mode, shown
// on the GTK main thread while the calling worker waits for the user's answer.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/host_services.h"

typedef struct _GtkWindow GtkWindow;

namespace quillmere::platform {

class GtkFolderPicker final : public FolderPicker {
 public:
  GtkFolderPicker() = default;
  GtkFolderPicker(const GtkFolderPicker&) = delete;
  GtkFolderPicker& operator=(const GtkFolderPicker&) = delete;

  // The window the dialog is attached to (may be null). Main thread only.
  void set_parent(GtkWindow* parent);

  // Worker threads only: the GTK main loop must be running to show the dialog. The chosen folder's
  // local path, or nullopt when the user cancelled or the picker was shut down.
  std::optional<std::filesystem::path> pick_folder() override;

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

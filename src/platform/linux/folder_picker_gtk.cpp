#include <gtk/gtk.h>

#include <memory>

#include "platform/folder_picker_gtk.h"

namespace quillmere::platform {

// One pick in flight. Shared between the waiting worker and the dialog's response handler, so
// whichever side finishes last frees it.
struct GtkFolderPicker::Request {
  GtkFolderPicker* picker = nullptr;
  bool done = false;
  std::optional<std::filesystem::path> answer;
};

void GtkFolderPicker::set_parent(GtkWindow* parent) { parent_ = parent; }

int GtkFolderPicker::show_on_main_thread(void* data) {
  auto* owned = static_cast<std::shared_ptr<Request>*>(data);
  std::shared_ptr<Request> request = *owned;
  delete owned;
  GtkFolderPicker* picker = request->picker;

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Choose a folder to scan", picker->parent_,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);

  auto on_response = +[](GtkNativeDialog* self, gint response, gpointer user_data) {
    auto* held = static_cast<std::shared_ptr<Request>*>(user_data);
    std::optional<std::filesystem::path> answer;
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
        answer = std::filesystem::path(path);
        g_free(path);
      }
    }
    GtkFolderPicker* owner = (*held)->picker;
    {
      std::lock_guard lock(owner->mutex_);
      (*held)->answer = std::move(answer);
      (*held)->done = true;
    }
    owner->answered_.notify_all();
    delete held;
    g_object_unref(self);
  };
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new std::shared_ptr<Request>(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

std::optional<std::filesystem::path> GtkFolderPicker::pick_folder() {
  auto request = std::make_shared<Request>();
  request->picker = this;
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return std::nullopt;
  }
  g_main_context_invoke(nullptr, &GtkFolderPicker::show_on_main_thread, new std::shared_ptr<Request>(request));
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return request->done || shut_down_; });
  if (!request->done) return std::nullopt;
  return std::move(request->answer);
}

void GtkFolderPicker::shut_down() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
  }
  answered_.notify_all();
}

}  // namespace quillmere::platform

/*
 * Lets a worker thread ask for a folder through a GTK native folder chooser and block until the
 * user answers. pick_folder posts show_on_main_thread to the default main context, which opens the
 * dialog over parent_. The response handler stores the outcome in a shared Request, sets done
 * under mutex_ and wakes answered_. Each side holds its own heap copy of the shared_ptr, so the
 * Request lives until both the waiter and the handler have finished. shut_down releases every
 * waiter, and a waiter released that way returns no folder.
 */
#include <gtk/gtk.h>

#include <memory>

#include "platform/folder_picker_gtk.h"

namespace quillmere::platform {

// One pick in flight. Shared between the waiting worker and the dialog's response handler, so
// whichever side finishes last frees it.
struct GtkFolderPicker::Request {
  GtkFolderPicker* picker = nullptr;
  // Written only under the picker's mutex_, and pick_folder reads it under the same lock.
  bool done = false;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> failure;
};

void GtkFolderPicker::set_parent(GtkWindow* parent) { parent_ = parent; }

core::Result<std::filesystem::path> GtkFolderPicker::local_path_of(GFile* location) {
  if (location == nullptr) return core::fail("the picker named no location");
  // g_file_get_path returns null for a location with no local path, such as a remote URI, so
  // control falls through to the failure below.
  if (gchar* path = g_file_get_path(location)) {
    std::filesystem::path local(path);
    g_free(path);
    return local;
  }
  gchar* uri = g_file_get_uri(location);
  std::string reason = std::string(uri != nullptr ? uri : "the location") + " has no local path";
  g_free(uri);
  return core::fail(std::move(reason));
}

int GtkFolderPicker::show_on_main_thread(void* data) {
  // The posted pointer is a heap shared_ptr made by pick_folder. Copying it and then deleting the
  // heap copy keeps the Request alive for this function without leaking.
  auto* owned = static_cast<std::shared_ptr<Request>*>(data);
  std::shared_ptr<Request> request = *owned;
  delete owned;
  GtkFolderPicker* picker = request->picker;

  // Attached to the window so that it opens over it and never behind it.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, picker->parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);

  // The unary + turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // needs.
  auto on_response = +[](GtkNativeDialog* self, gint response, gpointer user_data) {
    auto* held = static_cast<std::shared_ptr<Request>*>(user_data);
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> failure;
    // Any other response, such as cancel, leaves both folder and failure empty, which pick_folder
    // returns as no folder.
    if (response == GTK_RESPONSE_ACCEPT) {
      GFile* location = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self));
      auto path = local_path_of(location);
      if (location != nullptr) g_object_unref(location);
      if (path) {
        folder = std::move(*path);
      } else {
        failure = path.error();
      }
    }
    GtkFolderPicker* owner = (*held)->picker;
    {
      std::lock_guard lock(owner->mutex_);
      (*held)->folder = std::move(folder);
      (*held)->failure = std::move(failure);
      (*held)->done = true;
    }
    owner->answered_.notify_all();
    // Frees the shared_ptr copy made for the signal connection.
    delete held;
    g_object_unref(self);
  };
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new std::shared_ptr<Request>(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

core::Result<std::optional<std::filesystem::path>> GtkFolderPicker::pick_folder() {
  using Answer = std::optional<std::filesystem::path>;
  auto request = std::make_shared<Request>();
  request->picker = this;
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return Answer();
  }
  g_main_context_invoke(nullptr, &GtkFolderPicker::show_on_main_thread, new std::shared_ptr<Request>(request));
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return request->done || shut_down_; });
  // Woken by shut_down before any answer came, so it returns no folder rather than an error.
  if (!request->done) return Answer();
  if (request->failure) return core::fail(std::move(*request->failure));
  return std::move(request->folder);
}

void GtkFolderPicker::shut_down() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
  }
  answered_.notify_all();
}

}  // namespace quillmere::platform

#include <gio/gio.h>

#include <string>

#include "platform/trash.h"

namespace quillmere::platform {

core::Result<core::Unit> move_to_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!moved) {
    std::string message = error != nullptr ? error->message : "the trash refused the file";
    if (error != nullptr) g_error_free(error);
    return core::fail(std::move(message));
  }
  return core::Unit{};
}

}  // namespace quillmere::platform

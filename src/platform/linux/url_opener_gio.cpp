/*
 * Opens a URL with the desktop's default handler through GIO and turns a launch failure into a
 * failed result carrying GIO's message.
 */
#include <gio/gio.h>

#include "platform/url_opener_gio.h"

namespace quillmere::platform {

core::Result<core::Unit> GioUrlOpener::open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return core::Unit{};
  std::string message = error != nullptr ? error->message : "no application handles this address";
  g_clear_error(&error);
  return core::fail(std::move(message));
}

}  // namespace quillmere::platform

// The desktop host: one GTK window holding a WebKit web view that shows the embedded front end
// under the application's own custom-scheme origin and carries the page's command calls to the
// back end through the host bridge object.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "core/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quillmere::platform {
class GtkFolderPicker;
}

namespace quillmere::host {

// The reply of one command call: the result's JSON text, or the message text. Any thread, once.
using Reply = std::function<void(core::Result<std::string>)>;

// Starts the application command `name`; false when the name is not one of them (the host then
// rejects the call with `not_found(name)`). Called on the GTK main thread; must not block.
struct CommandRoute {
  std::function<bool(std::string name, std::string args_json, Reply reply)> dispatch;
  std::function<std::string(std::string_view name)> not_found;
};

struct HostOptions {
  // Lets WebKitWebDriver drive the window. Only the test build of the host turns it on.
  bool allow_automation = false;
  // Test and benchmark hook, called on the main thread once the web view exists.
  std::function<void(WebKitWebView*)> on_web_view;
  // Called on the main thread with the reason when the connection to the display is lost while
  // the window runs; it should end the process. If it returns, the process ends with status 1.
  std::function<void(const std::string& reason)> on_lost_display;
};

// Opens the window described by `context`, serves the embedded front end and runs the GTK main
// loop until the window is closed. The window never leaves the application's pages: other
// navigations, new windows and drops from other programs are refused. The picker, when given, is attached to the
// window. Main thread only; fails with the reason when the display cannot be opened.
core::Result<core::Unit> run_desktop_host(const config::AppContext& context, CommandRoute route,
                                          platform::GtkFolderPicker* picker, const HostOptions& options);

// Ends the main loop of run_desktop_host; any thread.
void quit_desktop_host();

// The script that defines window.__QUILLMERE_BRIDGE__; injected into the application's own pages
// only.
std::string bridge_script();

}  // namespace quillmere::host

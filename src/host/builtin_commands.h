// The built-in commands the host answers itself ("plugin:{group}|{command}"), once the permission
// checker has granted them: read-only queries of the application, of paths and of the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_reader.h"
#include "core/result.h"

namespace quillmere::host {

// What the window looks like right now, read on the GTK main thread. Sizes and positions in
// physical pixels.
struct WindowSnapshot {
  std::string title;
  int inner_width = 0;
  int inner_height = 0;
  int outer_width = 0;
  int outer_height = 0;
  int inner_x = 0;
  int inner_y = 0;
  int outer_x = 0;
  int outer_y = 0;
  double scale_factor = 1.0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool visible = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool enabled = true;
  bool always_on_top = false;
};

struct BuiltinEnvironment {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string framework_version;  // the web view engine's version
  WindowSnapshot window;
};

// "Command {key} is not supported by this host".
std::string not_supported_message(std::string_view key);

// "Command {key} is not allowed for this page".
std::string not_allowed_message(std::string_view key);

// The answer to the granted built-in command `key` as JSON text, or the message text of a
// failure; nullopt when this host does not implement `key`. Any thread.
std::optional<core::Result<std::string>> answer_builtin(std::string_view key, const core::Json& args,
                                                        const BuiltinEnvironment& environment);

}  // namespace quillmere::host

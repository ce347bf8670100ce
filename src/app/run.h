// Start-up: `program_entry` calls `run`, which assembles the application and runs its window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "core/result.h"
#include "drive/drive_state.h"
#include "platform/host_services.h"

namespace quillmere::app {

inline constexpr int kStartupFailureStatus = 101;
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// What the test build of the host changes; the application uses the defaults.
struct RunOptions {
  platform::FolderPicker* folder_picker = nullptr;  // null: the GTK folder picker
  platform::UrlOpener* url_opener = nullptr;        // null: the default browser through GIO
  bool allow_automation = false;                    // WebDriver may drive the window
  std::optional<drive::DriveStateOptions> drive;    // none: Google's endpoints and the system CA store
};

// Builds and runs the application until its window closes, then ends the process with status 0.
// Every start-up failure writes its message to standard error and ends the process with status
// 101. Main thread only; never returns.
[[noreturn]] void run();
[[noreturn]] void run(const RunOptions& options);

// Runs `build` on a new thread with an 8 MiB stack and waits for it. Fails with the start-up
// message when the thread cannot be created or `build` throws.
core::Result<config::AppContext> build_context_on_thread(std::function<config::AppContext()> build);

// The executable's entry function: calls `run`.
int program_entry();

}  // namespace quillmere::app

// Waiting on the GTK main loop in the host's tests.
#pragma once

#include <glib.h>

#include <chrono>

namespace quillmere::testing {

// Runs the default main context until `ready` holds; false when it still does not after twenty
// seconds. Main thread only.
template <class Ready>
bool pump_until(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

}  // namespace quillmere::testing

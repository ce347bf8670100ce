// A real Secret Service for tests: gnome-keyring-daemon started, unlocked, with its own HOME on the
// session bus of the test (the CI runs the tests under dbus-run-session). Started once per process.
#pragma once

#include <filesystem>
#include <string>

namespace quillmere::testing {

// Starts the keyring on first call. Empty when it runs; otherwise why the keyring tests must skip
// (no session bus, the daemon missing or failing).
std::string ensure_test_keyring();

// A fresh directory under the build tree (never /tmp).
std::filesystem::path test_scratch_dir(const std::string& name);

}  // namespace quillmere::testing

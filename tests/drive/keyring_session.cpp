/*
 * Starts one gnome-keyring-daemon for the test process, with a private HOME, data directory and
 * runtime directory, and hands out fresh per-process scratch directories under the working
 * directory. ensure_test_keyring runs the start at most once and keeps its outcome for every later
 * call: empty when the keyring is usable, otherwise the reason a keyring test should skip.
 */
#include "keyring_session.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quillmere::testing {
namespace {

// Each early return gives a skip reason; only the path that reaches the end returns the empty
// string. The daemon needs a session bus, so a missing or empty bus address stops here before any
// directory is made.
std::string start_keyring() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return "no D-Bus session bus (run the tests under dbus-run-session)";
  const auto home = test_scratch_dir("keyring-home");
  const auto runtime = home / "run";
  std::filesystem::create_directories(runtime);
  // Replaces the mode outright rather than masking it, so the runtime directory is owner-only
  // whatever the umask is.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::string env = "HOME='" + home.string() + "' XDG_DATA_HOME='" + (home / "data").string() +
                          "' XDG_RUNTIME_DIR='" + runtime.string() + "'";
  // The daemon may also be started by bus activation; give activated services the same HOME.
  if (std::system(("dbus-update-activation-environment " + env + " >/dev/null 2>&1").c_str()) != 0) {
    return "the session bus refused the keyring's environment";
  }
  // The daemon takes the keyring password on standard input.
  const std::string command =
      "cd '" + home.string() + "' && " + env + " gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
  // popen in "w" mode connects the daemon's standard input. Closing the pipe ends that input after
  // the password, which has no line end. pclose waits for the shell command and returns its
  // status, so any nonzero status counts as a failed start.
  FILE* daemon = popen(command.c_str(), "w");
  if (daemon == nullptr) return "gnome-keyring-daemon could not be started";
  std::fputs("test-keyring-password", daemon);
  const int status = pclose(daemon);
  if (status != 0) return "gnome-keyring-daemon failed to start";
  return {};
}

}  // namespace

std::filesystem::path test_scratch_dir(const std::string& name) {
  // The pid in the name keeps concurrent test processes apart. Because the directory is removed
  // first, a second call with the same name in one process wipes what the first call made.
  const auto dir = std::filesystem::current_path() / "drive-test-scratch" / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ensure_test_keyring() {
  // Both statics live for the whole process. A failed start is cached too, so later callers get
  // the same reason and no retry happens.
  static std::once_flag once;
  static std::string problem;
  std::call_once(once, [] { problem = start_keyring(); });
  return problem;
}

}  // namespace quillmere::testing

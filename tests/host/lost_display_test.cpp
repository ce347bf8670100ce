// The application on a display of its own that goes away while the window runs.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
// Xlib's macros (None, Status, ...) must come after the headers above.
#include <X11/Xlib.h>

// Declared so the test can copy the parent environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts args[0] as given, without a PATH search, with exactly env as its environment. When output
// is set, standard output goes to that file, truncated, and standard error is joined to it.
// Returns -1 if the process cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::optional<std::filesystem::path>& output) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  // posix_spawn reports failure through its return value, so pid is reset to -1 by hand.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A top-level window named `title` is shown on `display`.
bool window_shown(Display* display, const char* title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are looked at, which are the top-level windows.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      // IsViewable requires the window and all its ancestors to be mapped, so a named but hidden
      // window does not count.
      found = std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
              attributes.map_state == IsViewable;
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The exit status of `pid` once it ended, or nullopt when it still runs after a minute.
std::optional<int> wait_for_exit(pid_t pid) {
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

// Runs the application on a private Xvfb display and kills the X server once the window shows. It
// then expects the application to exit with status 101 after reporting the lost connection.
TEST(LostDisplay, EndsWithTheRunMessageAndStatus101) {
  gchar* server_binary = g_find_program_in_path("Xvfb");
  if (server_binary == nullptr) GTEST_SKIP() << "no Xvfb";
  const std::string server_path = server_binary;
  g_free(server_binary);

  int display_pipe[2];
  ASSERT_EQ(pipe(display_pipe), 0);
  // With -displayfd, Xvfb picks a free display and writes its number and a newline to the given
  // descriptor, which the child inherits.
  const pid_t server = spawn(
      {server_path, "-displayfd", std::to_string(display_pipe[1]), "-nolisten", "tcp", "-screen", "0", "1600x1000x24"},
      {}, std::nullopt);
  // Closing the write end here lets the read below end if Xvfb exits without writing.
  close(display_pipe[1]);
  ASSERT_GT(server, 0);
  std::string number;
  char c = 0;
  while (read(display_pipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(display_pipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display_name = ":" + number;

  // DISPLAY, WAYLAND_DISPLAY and GDK_BACKEND are dropped and set again below, so the application
  // can only reach the new X display.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
        entry.rfind("GDK_BACKEND=", 0) != 0) {
      env.push_back(entry);
    }
  }
  env.push_back("DISPLAY=" + display_name);
  env.push_back("GDK_BACKEND=x11");
  const auto output = std::filesystem::path(::testing::TempDir()) / ("lost-display-" + number + ".txt");
  const pid_t app = spawn({QUILLMERE_BINARY}, env, output);
  ASSERT_GT(app, 0);

  // A separate connection watches for the window while the application starts.
  Display* watcher = XOpenDisplay(display_name.c_str());
  ASSERT_NE(watcher, nullptr);
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  bool shown = false;
  int status = 0;
  // The wait ends when the window shows, after a minute, or when the application exits early.
  while (!(shown = window_shown(watcher, "Quillmere")) && Clock::now() < deadline &&
         waitpid(app, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(watcher);
  // Killing the server takes the display away from the running application.
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(shown) << "the window never showed";

  const std::optional<int> ended = wait_for_exit(app);
  // Ends an application that kept running so it does not outlive the test.
  if (!ended) kill(app, SIGKILL);
  ASSERT_TRUE(ended.has_value()) << "the application kept running without its display";
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  std::filesystem::remove(output);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 101) << "status " << *ended;
  EXPECT_NE(text.str().find("error while running Quillmere: lost the connection to the display " + display_name),
            std::string::npos)
      << text.str();
}

}  // namespace

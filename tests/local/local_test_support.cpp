/*
 * Makes a private area under /var/tmp during static initialisation and points HOME and
 * XDG_DATA_HOME into it, so the desktop trash is area/home/.local/share/Trash. The area is removed
 * when the program exits. TempTree gives each test a numbered folder inside the area, and helpers
 * set modified times and make sparse files or many empty files. Harness starts the command harness
 * binary with pipes on its stdin and stdout. Each request writes one JSON line and then reads
 * until a newline, keeping any extra bytes for the next reply, so replies pair with requests in
 * order.
 */
#include "local_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

// Passed to posix_spawn so the child inherits the HOME and XDG_DATA_HOME set by make_area.
extern char** environ;

namespace quillmere::testing {
namespace {

std::filesystem::path make_area() {
  // /tmp may be tmpfs, where no trash can be used; the build tree's disk serves instead.
  std::string pattern = "/var/tmp/quillmere-local-tests-XXXXXX";
  // mkdtemp fills in the X's inside pattern's own buffer, so afterwards pattern holds the created
  // path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path area(pattern);
  std::filesystem::create_directories(area / "home" / ".local" / "share");
  ::setenv("HOME", (area / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (area / "home" / ".local" / "share").c_str(), 1);
  return area;
}

// The area is removed by the destructor of the function-local static when the program exits; the
// error_code overload keeps a failed removal from throwing.
struct Area {
  std::filesystem::path path = make_area();
  ~Area() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

Area& area() {
  // A function-local static is built on first use, so calls made from another file's static
  // initialisers still find the area made.
  static Area instance;
  return instance;
}

// Make the area (and set the environment) before main runs any test or GLib reads a variable.
[[maybe_unused]] const bool kAreaReady = !area().path.empty();

void write_all(int fd, std::string_view text) {
  // A short write goes on with the rest of the text; a zero or failed write throws.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) throw std::runtime_error("harness write failed");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

const std::filesystem::path& test_area() { return area().path; }

// Matches the XDG_DATA_HOME set in make_area, with Trash added.
std::filesystem::path trash_dir() { return area().path / "home" / ".local" / "share" / "Trash"; }

TempTree::TempTree() {
  // The counter gives tree1, tree2 and so on, so a later tree never reuses an earlier name even if
  // removing that tree failed.
  static int counter = 0;
  root_ = test_area() / ("tree" + std::to_string(++counter));
  std::filesystem::create_directories(root_);
}

TempTree::~TempTree() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempTree::file(std::string_view relative, std::string_view content) const {
  const std::filesystem::path path = root_ / relative;
  std::filesystem::create_directories(path.parent_path());
  // trunc overwrites an existing file, and binary keeps the content bytes exact.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::filesystem::path TempTree::dir(std::string_view relative) const {
  const std::filesystem::path path = root_ / relative;
  std::filesystem::create_directories(path);
  return path;
}

void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time alone; tv_sec is then ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  // For a symlink, this sets the link's own time, not its target's.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::system_error(errno, std::generic_category(), "utimensat");
  }
}

void make_sparse(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // ftruncate grows the file without writing data. If open fails, the || skips ftruncate, and
  // errno still comes from open.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    throw std::system_error(errno, std::generic_category(), "sparse file");
  }
  ::close(fd);
}

void make_empty_files(const std::filesystem::path& folder, std::string_view prefix, std::size_t count) {
  std::filesystem::create_directories(folder);
  std::string name(prefix);
  for (std::size_t i = 0; i < count; ++i) {
    // The name is cut back to the prefix each time; for prefix "f" and count 3 this gives f0, f1,
    // f2.
    name.resize(prefix.size());
    name += std::to_string(i);
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create");
    ::close(fd);
  }
}

Harness::Harness() {
  int in[2];
  int out[2];
  // With O_CLOEXEC on all four ends, the child keeps only the dup2 copies as fds 0 and 1, because
  // dup2 clears the flag on the new descriptor.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // argv[0] is the harness path; stderr is inherited.
  char* argv[] = {const_cast<char*>(QUILLMERE_HARNESS_PATH), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, QUILLMERE_HARNESS_PATH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start the command harness");
  pid_ = pid;
  to_child_ = in[1];
  from_child_ = out[0];
}

// Closing to_child_ gives the harness end of input, so it can exit before waitpid reaps it.
// Waiting first could block forever.
Harness::~Harness() {
  ::close(to_child_);
  ::close(from_child_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

core::Json Harness::request(const core::Json& request) {
  write_all(to_child_, request.dump() + "\n");
  for (;;) {
    // An earlier read may have brought more than one reply, so the buffer is checked before
    // reading again.
    if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
      const std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      auto parsed = core::parse_json_strict(line);
      if (!parsed) throw std::runtime_error("unreadable harness reply: " + line);
      return std::move(parsed).value();
    }
    char chunk[65536];
    const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
    // End of file or a read error means the child has exited.
    if (n <= 0) throw std::runtime_error("the command harness ended");
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

core::Json Harness::choose(const std::filesystem::path& folder) {
  // The reply to the pick request is dropped; only choose_folder's reply is returned.
  request({{"pick", folder.string()}});
  return command("choose_folder");
}

core::Json Harness::command(std::string_view name, const core::Json& args) {
  return request({{"command", name}, {"args", args}});
}

}  // namespace quillmere::testing

// The freedesktop.org Trash, written over directory handles. For each file: pick the trash on the
// file's own device (the home trash, else the volume's `.Trash/$uid`, else `.Trash-$uid`), reserve
// a name by creating its info file with O_EXCL, create an empty placeholder under that name in
// files/, then rename the entry from its checked parent handle over the placeholder. Renaming a
// folder over a file fails (ENOTDIR), so a folder that took the file's place is never moved; any
// other object that took it is seen by its identity afterwards and renamed back.
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "core/os_error.h"
#include "platform/trash.h"

namespace quillmere::platform {
namespace {

core::Error io_error(int code) { return core::fail(core::os_error_text(code)); }

using Fd = UniqueFd;

struct Status {
  mode_t mode = 0;
  uid_t owner = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool mount_root = false;
};

std::optional<Status> status_at(int dirfd, const char* name, int flags) {
  struct statx sx {};
  if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO, &sx) != 0) {
    return std::nullopt;
  }
  return Status{sx.stx_mode, sx.stx_uid, makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino,
                (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
}

// Opens the directory `name` of `dirfd`, never through a link at its end.
Fd open_directory_at(int dirfd, const char* name) {
  return Fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opens `name` in `dirfd`, creating it (mode 0700) when missing.
Fd open_or_make_directory_at(int dirfd, const char* name) {
  if (::mkdirat(dirfd, name, 0700) != 0 && errno != EEXIST) return Fd();
  return open_directory_at(dirfd, name);
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

std::filesystem::path home_trash_path() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const std::filesystem::path base = (data_home != nullptr && data_home[0] == '/')
                                         ? std::filesystem::path(data_home)
                                         : std::filesystem::path(home_folder()) / ".local" / "share";
  return base / "Trash";
}

// Memory and kernel file systems keep no trash: what is moved there would not outlive the volume.
bool is_system_file_system(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC: return true;
    default: return false;
  }
}

// One trash directory with its two halves, and what its info files' Path= is relative to.
struct TrashDirectory {
  Fd files;
  Fd info;
  std::filesystem::path base;  // "" for the home trash (absolute paths), else the volume's top
};

core::Result<TrashDirectory> with_halves(Fd trash, std::filesystem::path base) {
  TrashDirectory out{open_or_make_directory_at(trash.get(), "files"), open_or_make_directory_at(trash.get(), "info"),
                     std::move(base)};
  if (!out.files.valid() || !out.info.valid()) return io_error(errno);
  return out;
}

// The home trash, when it lies on `device`; created on first use.
std::optional<core::Result<TrashDirectory>> home_trash_on(std::uint64_t device) {
  const std::filesystem::path trash = home_trash_path();
  // Where the trash does not exist yet, the nearest existing folder above it tells its device.
  for (std::filesystem::path probe = trash;; probe = probe.parent_path()) {
    if (const auto status = status_at(AT_FDCWD, probe.c_str(), 0)) {
      if (status->device != device) return std::nullopt;
      break;
    }
    if (probe == probe.root_path()) return std::nullopt;
  }
  std::error_code ignored;
  std::filesystem::create_directories(trash, ignored);
  ::chmod(trash.c_str(), 0700);
  Fd fd(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return core::Result<TrashDirectory>(io_error(errno));
  const auto status = status_at(fd.get(), "", AT_EMPTY_PATH);
  if (!status || status->device != device) return std::nullopt;
  return with_halves(std::move(fd), {});
}

// The top folder of the mount that holds `folder` (an absolute path on `device`).
std::optional<std::filesystem::path> volume_top(std::filesystem::path folder, std::uint64_t device) {
  for (;;) {
    const auto status = status_at(AT_FDCWD, folder.c_str(), 0);
    if (!status || status->device != device) return std::nullopt;
    if (status->mount_root || folder == folder.root_path()) return folder;
    const std::filesystem::path parent = folder.parent_path();
    const auto above = status_at(AT_FDCWD, parent.c_str(), 0);
    if (!above || above->device != device) return folder;
    folder = parent;
  }
}

// The volume's trash: $top/.Trash/$uid when .Trash is a real sticky folder, else $top/.Trash-$uid.
core::Result<TrashDirectory> volume_trash(const std::filesystem::path& folder, std::uint64_t device) {
  const auto top = volume_top(folder, device);
  if (!top) return core::fail("the top of the file's volume cannot be found");
  Fd top_fd(::open(top->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top_fd.valid()) return io_error(errno);
  if (is_system_file_system(top_fd.get()))
    return core::fail("this volume keeps no trash (memory or system file system)");
  const uid_t uid = ::getuid();
  const std::string uid_text = std::to_string(uid);

  const auto usable = [&](const Fd& fd) {
    const auto status = fd.valid() ? status_at(fd.get(), "", AT_EMPTY_PATH) : std::nullopt;
    return status && S_ISDIR(status->mode) && status->owner == uid && status->device == device;
  };
  if (const auto shared = status_at(top_fd.get(), ".Trash", 0);
      shared && S_ISDIR(shared->mode) && (shared->mode & S_ISVTX) != 0) {
    Fd shared_fd = open_directory_at(top_fd.get(), ".Trash");
    if (shared_fd.valid()) {
      Fd own = open_or_make_directory_at(shared_fd.get(), uid_text.c_str());
      if (usable(own)) return with_halves(std::move(own), *top);
    }
  }
  const std::string own_name = ".Trash-" + uid_text;
  Fd own = open_or_make_directory_at(top_fd.get(), own_name.c_str());
  if (!own.valid()) return io_error(errno);
  if (!usable(own)) return core::fail("the volume's trash folder " + (*top / own_name).string() + " is not usable");
  return with_halves(std::move(own), *top);
}

core::Result<TrashDirectory> trash_for(const std::filesystem::path& original, std::uint64_t device) {
  if (auto home = home_trash_on(device)) return std::move(*home);
  return volume_trash(original.parent_path(), device);
}

// RFC 2396 escaping: letters, digits, "-._~" and "/" stay, every other byte becomes %XX.
std::string percent_encode(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string info_text(const std::filesystem::path& original, const std::filesystem::path& base) {
  const std::string recorded = base.empty() ? original.native() : original.lexically_relative(base).native();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[64];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return "[Trash Info]\nPath=" + percent_encode(recorded) + "\nDeletionDate=" + date + "\n";
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A name free in both halves of the trash: its info file (written) and an empty placeholder.
core::Result<std::string> reserve_name(const TrashDirectory& trash, const std::string& name, const std::string& info) {
  constexpr int kMaxTries = 1000;
  for (int i = 1; i <= kMaxTries; ++i) {
    const std::string candidate = i == 1 ? name : name + "." + std::to_string(i);
    const std::string info_name = candidate + ".trashinfo";
    Fd info_fd(
        ::openat(trash.info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info_fd.valid()) {
      if (errno == EEXIST) continue;
      return io_error(errno);
    }
    if (!write_all(info_fd.get(), info)) {
      const int code = errno;
      ::unlinkat(trash.info.get(), info_name.c_str(), 0);
      return io_error(code);
    }
    Fd placeholder(
        ::openat(trash.files.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (placeholder.valid()) return candidate;
    const int code = errno;
    ::unlinkat(trash.info.get(), info_name.c_str(), 0);
    if (code != EEXIST) return io_error(code);
  }
  return core::fail("no free name in the trash for " + name);
}

}  // namespace

core::Result<core::Unit> move_to_trash(const DirectoryHandle& parent, const std::string& name,
                                       const std::filesystem::path& original, FileIdentity expected) {
  const auto current = status_at(parent.fd(), name.c_str(), 0);
  if (!current) return io_error(errno);
  if (S_ISDIR(current->mode) || FileIdentity{current->device, current->inode} != expected) {
    return core::fail("the file was replaced before it could be moved");
  }
  auto trash = trash_for(original, expected.device);
  if (!trash) return std::move(trash).take_error();
  auto reserved = reserve_name(*trash, name, info_text(original, trash->base));
  if (!reserved) return std::move(reserved).take_error();
  const std::string& trashed = *reserved;
  const std::string info_name = trashed + ".trashinfo";

  if (::renameat(parent.fd(), name.c_str(), trash->files.get(), trashed.c_str()) != 0) {
    const int code = errno;
    ::unlinkat(trash->files.get(), trashed.c_str(), 0);
    ::unlinkat(trash->info.get(), info_name.c_str(), 0);
    if (code == ENOTDIR || code == EISDIR) return core::fail("a folder took the file's place; nothing was moved");
    return io_error(code);
  }
  const auto moved = status_at(trash->files.get(), trashed.c_str(), 0);
  if (moved && FileIdentity{moved->device, moved->inode} == expected) return core::Unit{};

  // Another object took the file's name between the checks and the move: put it back untouched.
  if (::renameat2(trash->files.get(), trashed.c_str(), parent.fd(), name.c_str(), RENAME_NOREPLACE) == 0) {
    ::unlinkat(trash->info.get(), info_name.c_str(), 0);
    return core::fail("the file was replaced while it was being moved; it was left in place");
  }
  return core::fail("the file was replaced while it was being moved; the object that took its place is in the trash");
}

}  // namespace quillmere::platform

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/os_error.h"
#include "platform/file_system.h"

namespace quillmere::platform {
namespace {

core::Error io_error(int code) { return core::fail(core::os_error_text(code)); }

constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME;

core::FileTime file_time(const struct statx_timestamp& t) { return core::FileTime{t.tv_sec, t.tv_nsec}; }

FileMetadata to_metadata(const struct statx& sx) {
  FileMetadata m;
  switch (sx.stx_mode & S_IFMT) {
    case S_IFREG: m.kind = FileKind::regular; break;
    case S_IFDIR: m.kind = FileKind::directory; break;
    case S_IFLNK: m.kind = FileKind::symlink; break;
    default: m.kind = FileKind::other; break;
  }
  m.size = sx.stx_size;
  if ((sx.stx_mask & STATX_BTIME) != 0) m.created = file_time(sx.stx_btime);
  m.modified = file_time(sx.stx_mtime);
  m.accessed = file_time(sx.stx_atime);
  m.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  m.mount_root =
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return m;
}

core::Result<FileMetadata> statx_at(int dirfd, const char* name, int flags) {
  struct statx sx {};
  if (::statx(dirfd, name, flags | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) return io_error(errno);
  return to_metadata(sx);
}

}  // namespace

core::Result<FileMetadata> read_metadata(const std::filesystem::path& path) {
  return statx_at(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

core::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return io_error(errno);
  return std::filesystem::path(resolved.get());
}

bool is_volume_root(const std::filesystem::path& path) {
  auto self = read_metadata(path);
  if (!self) return false;
  if (self->mount_root || path == path.root_path()) return true;
  auto parent = statx_at(AT_FDCWD, (path / "..").c_str(), 0);
  return parent && parent->device != self->device;
}

core::Result<DirectoryListing> DirectoryListing::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return io_error(code);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int code = errno;
    ::close(fd);
    return io_error(code);
  }
  return DirectoryListing(dir, st.st_dev);
}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), device_(other.device_), failed_(other.failed_) {}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
  if (this != &other) {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = std::exchange(other.dir_, nullptr);
    device_ = other.device_;
    failed_ = other.failed_;
  }
  return *this;
}

DirectoryListing::~DirectoryListing() {
  if (dir_ != nullptr) ::closedir(dir_);
}

core::Result<std::optional<std::string_view>> DirectoryListing::next() {
  if (failed_ || dir_ == nullptr) return std::optional<std::string_view>();
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(dir_);
    if (entry == nullptr) {
      if (errno == 0) return std::optional<std::string_view>();
      failed_ = true;
      return io_error(errno);
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return std::optional<std::string_view>(name);
  }
}

core::Result<FileMetadata> DirectoryListing::metadata_of(std::string_view name) const {
  const std::string owned(name);
  return statx_at(::dirfd(dir_), owned.c_str(), AT_SYMLINK_NOFOLLOW);
}

core::Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return io_error(errno);
  // Only a hint for the kernel's read-ahead; a FIFO or device just refuses it.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

core::Result<FileMetadata> ReadOnlyFile::metadata() const { return statx_at(fd_, "", AT_EMPTY_PATH); }

core::Result<std::size_t> ReadOnlyFile::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return io_error(errno);
  }
}

}  // namespace quillmere::platform

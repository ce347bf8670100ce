/*
 * Implements the file_system.h calls on Linux with statx, openat2, getdents64 and realpath,
 * turning every errno into the I/O error text. Metadata of every kind flows through statx_at,
 * which fills FileMetadata from one statx record. A DirectoryHandle holds an O_PATH descriptor
 * opened with openat2 refusing links, and open_beneath, list_beneath, metadata_of and open_file
 * all resolve names relative to that descriptor rather than from the top. A DirectoryListing reads
 * raw getdents64 records into its own buffer and hands out one name per next() call. Each call
 * that takes a path or name rejects an embedded NUL with EINVAL before the system sees it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/os_error.h"
#include "platform/file_system.h"

namespace quillmere::platform {
namespace {

core::Error io_error(int code) { return core::fail(core::os_error_text(code)); }

// Size of each listing's record buffer; one getdents64 call fills at most this much.
constexpr std::size_t kListingBufferBytes = 32 * 1024;

// The system sees a path only up to its first NUL; such a path names something else than it says.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The kernel may leave out fields it cannot supply, so birth time is checked against stx_mask
// before use.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME | STATX_INO;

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
  // Major and minor are combined into one dev_t, the same form fstat gives in st_dev, so a
  // listing's device() and an entry's device compare equal for one file system.
  m.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  m.inode = sx.stx_ino;
  // The mount-root bit counts only when the kernel also says it supports that attribute; otherwise
  // the entry is treated as no mount root.
  m.mount_root =
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return m;
}

core::Result<FileMetadata> statx_at(int dirfd, const char* name, int flags) {
  struct statx sx {};
  // AT_NO_AUTOMOUNT describes an automount point as it stands instead of triggering the mount.
  if (::statx(dirfd, name, flags | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) return io_error(errno);
  return to_metadata(sx);
}

// openat2 with every symbolic link refused; `beneath` also refuses any step above `dirfd`.
// Returns the descriptor or -errno.
int open_resolved(int dirfd, const char* path, std::uint64_t flags, bool beneath) {
  struct open_how how {};
  // O_CLOEXEC keeps the descriptor from leaking into child processes.
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (beneath ? RESOLVE_BENEATH : 0);
  // The kernel asks for a retry when a rename raced with a ".." step; a bounded number of tries
  // keeps a busy renamer from holding the caller here.
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EINTR and EAGAIN are retried; attempts 0 through 64 make 65 tries, after which the last
    // error is returned as -errno.
    if ((errno != EINTR && errno != EAGAIN) || attempt == 64) return -errno;
  }
}

// "" names the directory itself.
const char* relative_or_self(const std::string& relative) { return relative.empty() ? "." : relative.c_str(); }

}  // namespace

core::Result<FileMetadata> read_metadata(const std::filesystem::path& path) {
  if (holds_nul(path.native())) return io_error(EINVAL);
  return statx_at(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

core::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (holds_nul(path.native())) return io_error(EINVAL);
  // realpath allocates the result when given a null buffer; the unique_ptr releases it with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return io_error(errno);
  return std::filesystem::path(resolved.get());
}

bool is_volume_root(const std::filesystem::path& path) {
  auto self = read_metadata(path);
  if (!self) return false;
  // The comparison is textual, so "/" matches its own root path.
  if (self->mount_root || path == path.root_path()) return true;
  // The parent is stat'ed following links; a device that differs from the path's own marks the top
  // of a mount, and a parent that cannot be read answers false.
  auto parent = statx_at(AT_FDCWD, (path / "..").c_str(), 0);
  return parent && parent->device != self->device;
}

core::Result<DirectoryHandle> DirectoryHandle::open_plain(const std::filesystem::path& path) {
  if (holds_nul(path.native())) return io_error(EINVAL);
  // Without RESOLVE_BENEATH the absolute path is walked from "/", still refusing a link at any
  // component. O_PATH gives a descriptor used only as an anchor for lookups and statx.
  const int fd = open_resolved(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY, false);
  if (fd < 0) return io_error(-fd);
  return DirectoryHandle(fd);
}

core::Result<std::optional<DirectoryHandle>> DirectoryHandle::open_beneath(std::string_view relative) const {
  if (holds_nul(relative)) return io_error(EINVAL);
  const std::string owned(relative);
  const int fd = open_resolved(fd_.get(), relative_or_self(owned), O_PATH | O_DIRECTORY, true);
  // ELOOP comes from a link and EXDEV from a step outside the directory; both become nullopt so
  // callers can tell them from real I/O errors.
  if (fd == -ELOOP || fd == -EXDEV) return std::optional<DirectoryHandle>();
  if (fd < 0) return io_error(-fd);
  return std::optional<DirectoryHandle>(DirectoryHandle(fd));
}

core::Result<DirectoryListing> DirectoryHandle::list_beneath(std::string_view relative) const {
  if (holds_nul(relative)) return io_error(EINVAL);
  const std::string owned(relative);
  // O_RDONLY rather than O_PATH, because getdents64 cannot read an O_PATH descriptor.
  const int fd = open_resolved(fd_.get(), relative_or_self(owned), O_RDONLY | O_DIRECTORY, true);
  // A step outside is reported as ELOOP, so both refusals give the link text the header promises.
  if (fd == -EXDEV) return io_error(ELOOP);
  if (fd < 0) return io_error(-fd);
  return DirectoryListing::from_fd(fd);
}

core::Result<FileMetadata> DirectoryHandle::metadata_of(const std::string& name) const {
  if (holds_nul(name)) return io_error(EINVAL);
  return statx_at(fd_.get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
}

core::Result<ReadOnlyFile> DirectoryHandle::open_file(const std::string& name) const {
  if (holds_nul(name)) return io_error(EINVAL);
  int fd = -1;
  do {
    // O_NOFOLLOW makes a link at `name` fail with ELOOP, O_NONBLOCK lets a FIFO open at once, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    fd = ::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return io_error(errno);
  return ReadOnlyFile(fd);
}

core::Result<DirectoryListing> DirectoryListing::from_fd(int fd) {
  struct stat st {};
  // Until the listing exists nothing owns `fd`, so it is closed here on failure.
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return io_error(code);
  }
  return DirectoryListing(fd, st.st_dev);
}

DirectoryListing::DirectoryListing(int fd, std::uint64_t device)
    : fd_(fd), device_(device), buffer_(std::make_unique_for_overwrite<char[]>(kListingBufferBytes)) {}

core::Result<std::optional<std::string_view>> DirectoryListing::next() {
  // After a read error, or with no descriptor, the listing reports its end instead of retrying.
  if (failed_ || !fd_.valid()) return std::optional<std::string_view>();
  for (;;) {
    if (offset_ == filled_) {
      // The buffer is refilled only after every record in it has been handed out; 0 bytes read
      // means the directory is exhausted.
      const long n = ::syscall(SYS_getdents64, fd_.get(), buffer_.get(), kListingBufferBytes);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed_ = true;
        return io_error(errno);
      }
      if (n == 0) return std::optional<std::string_view>();
      filled_ = static_cast<std::size_t>(n);
      offset_ = 0;
    }
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset_);
    // d_reclen steps to the next record; d_name is NUL-terminated inside the buffer, which is why
    // the view stays valid until the next refill.
    offset_ += entry->d_reclen;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return std::optional<std::string_view>(name);
  }
}

// `name` is taken as a C string, so unlike the handle's metadata_of there is no NUL check here.
core::Result<FileMetadata> DirectoryListing::metadata_of(const char* name) const {
  return statx_at(fd_.get(), name, AT_SYMLINK_NOFOLLOW);
}

// An empty name with AT_EMPTY_PATH describes the open descriptor itself, not an entry found by
// name.
core::Result<FileMetadata> ReadOnlyFile::metadata() const { return statx_at(fd_.get(), "", AT_EMPTY_PATH); }

void ReadOnlyFile::expect_sequential_read() const {
  // A FIFO or device just refuses the hint.
  (void)::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

// An interrupted read is retried; any other failure returns the I/O error text.
core::Result<std::size_t> ReadOnlyFile::read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return io_error(errno);
  }
}

}  // namespace quillmere::platform

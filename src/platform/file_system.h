// File metadata, canonical paths, directory handles, directory listings and plain sequential reads.
// Nothing here follows a symbolic link unless it says so, and nothing opens anything but for
// reading. Every error is the I/O error text: "{system message} (os error {code})"; a path or
// name that holds a NUL byte cannot name anything and fails as "Invalid argument (os error 22)".
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_time.h"
#include "core/result.h"
#include "platform/unique_fd.h"

namespace quillmere::platform {

enum class FileKind {
  regular,
  directory,
  symlink,
  other,  // FIFO, socket, device
};

// Which object an entry is: equal identities are the same file, whatever its names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileMetadata {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::optional<core::FileTime> created;  // birth time, where the file system records one
  core::FileTime modified;
  core::FileTime accessed;
  std::uint64_t device = 0;  // the file system the entry lives on
  std::uint64_t inode = 0;
  bool mount_root = false;  // the entry is the root of a mounted file system (bind mounts included)

  FileIdentity identity() const { return {device, inode}; }
};

// Metadata of `path` itself; a symbolic link at its end is described, not followed.
core::Result<FileMetadata> read_metadata(const std::filesystem::path& path);

// `path` with every link, "." and ".." resolved (realpath). The result may still hold bytes that
// are not UTF-8; callers that need text check it.
core::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// True when `path` is the root of its file system: "/" or the top of a mount.
bool is_volume_root(const std::filesystem::path& path);

class DirectoryListing;
class ReadOnlyFile;

// An open directory: the anchor from which the entries below it are reached by name, without
// resolving a path string from the top again. Whatever is renamed meanwhile, a handle keeps
// naming the directory it opened.
class DirectoryHandle {
 public:
  // Opens the directory at the absolute `path`; a symbolic link anywhere on the way (the end
  // included) is refused with the system's text for a link ("Too many levels of symbolic links").
  static core::Result<DirectoryHandle> open_plain(const std::filesystem::path& path);

  // The directory `relative` (names joined by "/"; "" for this directory itself) below this one,
  // reached without following any symbolic link and without ever leaving this directory. nullopt
  // when the way holds a link or would lead outside; the I/O error text for any other failure.
  core::Result<std::optional<DirectoryHandle>> open_beneath(std::string_view relative) const;

  // A listing of the directory `relative` below this one, reached as open_beneath does; a link or
  // a step outside on the way fails with the system's text for a link.
  core::Result<DirectoryListing> list_beneath(std::string_view relative) const;

  // Metadata of this directory's entry `name`, without following a link.
  core::Result<FileMetadata> metadata_of(const std::string& name) const;

  // Opens this directory's entry `name` for reading; a symbolic link there is refused, not followed.
  core::Result<ReadOnlyFile> open_file(const std::string& name) const;

  int fd() const { return fd_.get(); }

 private:
  explicit DirectoryHandle(int fd) : fd_(fd) {}

  UniqueFd fd_;
};

// One open directory listing. Entries come in the file system's order, without "." and "..".
class DirectoryListing {
 public:
  // The next entry's name; nullopt at the end; an error when the listing cannot be read, after
  // which it yields nothing more. The view stays valid until the next call, and the byte after it
  // is a NUL, so it may be passed on as a C string.
  core::Result<std::optional<std::string_view>> next();

  // Metadata of the entry `name` of this directory (a NUL-terminated name), without following a link.
  core::Result<FileMetadata> metadata_of(const char* name) const;

  // The file system this directory lives on.
  std::uint64_t device() const { return device_; }

 private:
  friend class DirectoryHandle;
  static core::Result<DirectoryListing> from_fd(int fd);
  DirectoryListing(int fd, std::uint64_t device);

  UniqueFd fd_;
  std::uint64_t device_ = 0;
  bool failed_ = false;
  // Raw directory records as the kernel hands them out, a buffer at a time.
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t offset_ = 0;
};

// A file opened for reading only. Opening never blocks (a FIFO opens at once) and never makes the
// file a controlling terminal; callers check metadata() before they read.
class ReadOnlyFile {
 public:
  // Metadata of the open file.
  core::Result<FileMetadata> metadata() const;

  // Tells the kernel the file will be read from start to end (more read-ahead); only a hint.
  void expect_sequential_read() const;

  // Reads up to buffer.size() bytes at the current position; 0 at the end of the file.
  core::Result<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  friend class DirectoryHandle;
  explicit ReadOnlyFile(int fd) : fd_(fd) {}

  UniqueFd fd_;
};

}  // namespace quillmere::platform

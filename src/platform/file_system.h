// File metadata, canonical paths, directory listings and plain sequential reads. Nothing here
// follows a symbolic link unless it says so, and nothing opens anything but for reading.
// Every error is the I/O error text: "{system message} (os error {code})". Any thread.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_time.h"
#include "core/result.h"

namespace quillmere::platform {

enum class FileKind {
  regular,
  directory,
  symlink,
  other,  // FIFO, socket, device
};

struct FileMetadata {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::optional<core::FileTime> created;  // birth time, where the file system records one
  core::FileTime modified;
  core::FileTime accessed;
  std::uint64_t device = 0;  // the file system the entry lives on
  bool mount_root = false;   // the entry is the root of a mounted file system (bind mounts included)
};

// Metadata of `path` itself; a symbolic link at its end is described, not followed.
core::Result<FileMetadata> read_metadata(const std::filesystem::path& path);

// `path` with every link, "." and ".." resolved (realpath). The result may still hold bytes that
// are not UTF-8; callers that need text check it.
core::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// True when `path` is the root of its file system: "/" or the top of a mount.
bool is_volume_root(const std::filesystem::path& path);

// One open directory listing. Entries come in the file system's order, without "." and "..".
class DirectoryListing {
 public:
  static core::Result<DirectoryListing> open(const std::filesystem::path& path);

  DirectoryListing(DirectoryListing&& other) noexcept;
  DirectoryListing& operator=(DirectoryListing&& other) noexcept;
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  ~DirectoryListing();

  // The next entry's name; nullopt at the end; an error when the listing cannot be read, after
  // which it yields nothing more. The view stays valid until the next call.
  core::Result<std::optional<std::string_view>> next();

  // Metadata of the entry `name` of this directory, without following a link.
  core::Result<FileMetadata> metadata_of(std::string_view name) const;

  // The file system this directory lives on.
  std::uint64_t device() const { return device_; }

 private:
  DirectoryListing(DIR* dir, std::uint64_t device) : dir_(dir), device_(device) {}

  DIR* dir_ = nullptr;
  std::uint64_t device_ = 0;
  bool failed_ = false;
};

// A file opened for reading only. Opening never blocks (a FIFO opens at once) and never makes the
// file a controlling terminal; callers check metadata() before they read.
class ReadOnlyFile {
 public:
  // Opens `path`, following links.
  static core::Result<ReadOnlyFile> open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Metadata of the open file.
  core::Result<FileMetadata> metadata() const;

  // Reads up to buffer.size() bytes at the current position; 0 at the end of the file.
  core::Result<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace quillmere::platform

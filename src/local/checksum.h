// SHA-256 of one scanned file, computed only while the path still names a regular file strictly
// inside the approved folder with the size the scan saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/file_system.h"

namespace quillmere::local {

inline constexpr std::size_t kChecksumReadBytes = 64 * 1024;

// Checksums of files inside one approved folder, for a caller that takes many in a row (the scan,
// a trash request): the folder is opened once, and each file is reached from it without following
// a link (see rooted_path.h). The read buffer and the hash state are reused from file to file, and
// hash() keeps the last file's folder open for a next file in the same folder. One thread at a time.
class RootedChecksums {
 public:
  explicit RootedChecksums(std::filesystem::path root);
  RootedChecksums(const RootedChecksums&) = delete;
  RootedChecksums& operator=(const RootedChecksums&) = delete;
  ~RootedChecksums();

  // The digest of the file at `path` (the OS path's bytes) as 64 lower-case hex digits, or the
  // message of the first check that failed. Blocks while it reads; keeps at most one file open and
  // closes it before returning.
  core::Result<std::string> hash(const std::string& path, std::uint64_t expected_size);

  // The same for the entry `name` of `parent`, a folder already reached inside the approved folder.
  core::Result<std::string> hash_entry(const platform::DirectoryHandle& parent, const std::string& name,
                                       std::uint64_t expected_size);

  // The approved folder's handle, or why it cannot be opened.
  const core::Result<platform::DirectoryHandle>& root_handle() const { return root_handle_; }

 private:
  class Digest;

  core::Result<std::string> hash_by_canonical_path(const std::filesystem::path& path, std::uint64_t expected_size);
  core::Result<std::string> hash_open_file(platform::ReadOnlyFile& file, std::uint64_t expected_size);

  std::filesystem::path root_;
  core::Result<platform::DirectoryHandle> root_handle_;
  std::unique_ptr<Digest> digest_;
  std::string last_parent_;  // below the root
  std::optional<platform::DirectoryHandle> last_parent_handle_;
};

// The digest of one file, as RootedChecksums::hash gives it. Any thread.
core::Result<std::string> hash_checksum_candidate(const std::filesystem::path& path, const std::filesystem::path& root,
                                                  std::uint64_t expected_size);

// "Unable to inspect the open checksum candidate: " + the I/O error text.
std::string open_candidate_inspect_error(const std::string& io_error);
// "Unable to read checksum candidate: " + the I/O error text.
std::string candidate_read_error(const std::string& io_error);

}  // namespace quillmere::local

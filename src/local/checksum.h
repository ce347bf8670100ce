// SHA-256 of one scanned file, computed only while the path still names a regular file strictly
// inside the approved folder with the size the scan saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillmere::local {

inline constexpr std::size_t kChecksumReadBytes = 64 * 1024;

// The digest as 64 lower-case hex digits, or the message of the first check that failed. Blocks
// while it reads; keeps at most one file open, and closes it before returning. Any thread.
core::Result<std::string> hash_checksum_candidate(const std::filesystem::path& path, const std::filesystem::path& root,
                                                  std::uint64_t expected_size);

// "Unable to inspect the open checksum candidate: " + the I/O error text.
std::string open_candidate_inspect_error(const std::string& io_error);
// "Unable to read checksum candidate: " + the I/O error text.
std::string candidate_read_error(const std::string& io_error);

}  // namespace quillmere::local

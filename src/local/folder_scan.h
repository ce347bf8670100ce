// The bounded folder scan: a depth-first walk within fixed limits that records every file worth
// offering for cleanup, then SHA-256 checksums for files that share a size, within a budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "local/records.h"

namespace quillmere::local {

inline constexpr std::size_t kMaxScanFiles = 100'000;
inline constexpr std::uint64_t kMaxScanEntries = 250'000;
inline constexpr std::uint64_t kMaxScanDepth = 64;
inline constexpr std::uint64_t kMaxChecksumFileBytes = 2ULL * 1024 * 1024 * 1024;
inline constexpr std::uint64_t kChecksumBudgetBytes = 8ULL * 1024 * 1024 * 1024;

// Files of one non-zero size, hashed together: positions in the sorted file list, ascending.
struct SizeGroup {
  std::uint64_t size_bytes = 0;
  std::vector<std::uint32_t> file_indices;
};

// Scans the canonical folder `root` and returns the complete result; problems with single entries
// become warnings, never a failure. Every folder below the root is reached from a handle on the
// root without following a link. Blocks the calling thread throughout; shares no state.
ScanResult scan_folder_blocking(std::filesystem::path root);

// Counts one warning and keeps it while fewer than kMaxKeptWarnings are kept.
void push_scan_warning(ScanResult& result, std::string_view path, std::string message);

// The sizes other than 0 held by two or more of `files` (sorted by path), ascending by size.
std::vector<SizeGroup> collect_same_size_groups(const std::vector<ScanFile>& files);

}  // namespace quillmere::local

// The records the local commands hand to the page, and their JSON writers. Members are written in
// declared order, compact, with every optional value present as null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_time.h"

namespace quillmere::local {

inline constexpr std::size_t kMaxKeptWarnings = 100;

struct ScanFile {
  std::string id;    // fresh random UUID v4, the page's only handle for the file
  std::string path;  // root joined with the entry names, valid UTF-8
  std::string name;
  std::optional<std::string> extension;  // after the last dot, lower-cased; "" when the name ends in a dot
  std::uint64_t size_bytes = 0;
  std::optional<std::uint64_t> modified_ms;
  std::optional<std::uint64_t> created_ms;
  std::optional<std::uint64_t> accessed_ms;
  std::optional<std::string> checksum;  // lower-case hex SHA-256; "checksumAlgorithm" follows it

  // Back end only, never written: the raw last-write time, for the trash re-validation.
  core::FileTime modified_time;

  // The file's path as the operating system takes it: a recorded path is valid UTF-8, so its
  // text is exactly the path's bytes.
  std::filesystem::path os_path() const { return std::filesystem::path(path); }
};

struct ScanWarning {
  std::string path;  // invalid UTF-8 replaced by U+FFFD
  std::string message;
};

struct ScanResult {
  std::string root;
  std::vector<ScanFile> files;  // ascending by path as UTF-8 bytes
  std::uint64_t total_size_bytes = 0;
  std::uint64_t scanned_directories = 0;
  std::uint64_t scanned_entries = 0;
  std::uint64_t skipped_entries = 0;
  bool truncated = false;
  std::uint64_t warning_count = 0;
  bool warnings_truncated = false;
  std::vector<ScanWarning> warnings;  // the first kMaxKeptWarnings
};

struct TrashFailure {
  std::string id;
  std::string message;
};

struct TrashResult {
  std::vector<std::string> trashed_ids;
  std::vector<TrashFailure> failed;
};

std::string serialize_scan_file(const ScanFile& file);
std::string serialize_scan_warning(const ScanWarning& warning);
std::string serialize_trash_failure(const TrashFailure& failure);
// The `warnings` member's value: a JSON array of ScanWarning objects.
std::string serialize_scan_warnings_field(const std::vector<ScanWarning>& warnings);
std::string serialize_scan_result(const ScanResult& result);
std::string serialize_trash_result(const TrashResult& result);

}  // namespace quillmere::local

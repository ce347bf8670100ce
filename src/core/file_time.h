// A file time exactly as the file system reported it, and its millisecond form for the page.
#pragma once

#include <cstdint>
#include <optional>

namespace quillmere::core {

struct FileTime {
  std::int64_t seconds = 0;       // since 1970-01-01 00:00:00 UTC; negative before
  std::uint32_t nanoseconds = 0;  // 0..999,999,999

  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// Whole milliseconds since 1970-01-01 UTC with the sub-millisecond part dropped; nullopt for a
// time before that instant (the instant itself gives 0).
inline std::optional<std::uint64_t> millis_since_epoch(FileTime t) {
  if (t.seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(t.seconds) * 1000U + t.nanoseconds / 1'000'000U;
}

}  // namespace quillmere::core

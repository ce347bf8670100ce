#include "local/folder_scan.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "core/encoding.h"
#include "core/utf8.h"
#include "local/checksum.h"
#include "local/folder_approval.h"
#include "platform/file_system.h"
#include "platform/random.h"

namespace quillmere::local {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return (b != 0 && a > kSaturated / b) ? kSaturated : a * b;
}

// Scan identifiers from the kernel's random source, drawn a page at a time instead of one system
// call per file.
class IdSource {
 public:
  std::string next() {
    if (used_ == pool_.size()) {
      platform::fill_random(pool_);
      used_ = 0;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(pool_.begin() + static_cast<std::ptrdiff_t>(used_), bytes.size(), bytes.begin());
    used_ += bytes.size();
    return core::format_uuid_v4(bytes);
  }

 private:
  std::array<std::uint8_t, 4096> pool_{};
  std::size_t used_ = pool_.size();
};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_volume_system_folder(std::string_view lower_name) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "windows",
      "msocache",
      "perflogs",
      "recovery",
      "config.msi",
      "$winreagent",
      "programdata",
      "$recycle.bin",
      "program files",
      "program files (x86)",
      "system volume information",
  };
  return std::find(kNames.begin(), kNames.end(), lower_name) != kNames.end();
}

// The part of `name` after its last dot, lower-cased with the full Unicode mapping; "" for a name
// ending in a dot; nullopt without a dot past the first character.
std::optional<std::string> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view tail = name.substr(dot + 1);
  gchar* lowered = g_utf8_strdown(tail.data(), static_cast<gssize>(tail.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

struct Walk {
  ScanResult& result;
  IdSource ids;
  std::vector<PendingDirectory> stack;
  bool root_is_volume_root = false;

  // Examines the entries of one directory; false when the walk must stop altogether.
  bool list(const PendingDirectory& dir) {
    auto opened = platform::DirectoryListing::open(dir.path);
    if (!opened) {
      push_scan_warning(result, dir.path, opened.error());
      return true;
    }
    platform::DirectoryListing& listing = *opened;
    ++result.scanned_directories;
    const bool in_volume_root = dir.depth == 0 && root_is_volume_root;
    for (;;) {
      auto next = listing.next();
      if (next && !*next) return true;  // the end of the listing
      if (result.scanned_entries == kMaxScanEntries) {
        result.truncated = true;
        stack.clear();
        return false;
      }
      ++result.scanned_entries;
      if (result.files.size() >= kMaxScanFiles) {
        result.truncated = true;
        return true;  // the next directory taken from the stack stops the walk
      }
      if (!next) {
        push_scan_warning(result, dir.path, next.error());
        return true;  // nothing more comes from a listing after an error
      }
      examine(dir, listing, **next, in_volume_root);
    }
  }

  void examine(const PendingDirectory& dir, const platform::DirectoryListing& listing, std::string_view name,
               bool in_volume_root) {
    std::filesystem::path path = dir.path / name;
    auto metadata = listing.metadata_of(name);
    if (!metadata) {
      push_scan_warning(result, path, metadata.error());
      return;
    }
    const platform::FileMetadata& m = *metadata;
    // Links, FIFOs, sockets, devices and mount points are never followed, opened or offered.
    const bool foreign = m.kind == platform::FileKind::symlink || m.kind == platform::FileKind::other ||
                         (m.kind == platform::FileKind::directory && (m.device != listing.device() || m.mount_root));
    if (foreign || name.front() == '.') {
      ++result.skipped_entries;
      return;
    }
    if (m.kind == platform::FileKind::directory) {
      const std::string lower = ascii_lower(name);
      if (lower == "node_modules" || (in_volume_root && is_volume_system_folder(lower))) {
        ++result.skipped_entries;
        return;
      }
      stack.push_back({std::move(path), dir.depth + 1});
      return;
    }
    record_file(std::move(path), name, m);
  }

  void record_file(std::filesystem::path path, std::string_view name, const platform::FileMetadata& m) {
    if (!core::is_valid_utf8(path.native())) {
      ++result.skipped_entries;
      push_scan_warning(result, path, "Skipped a file whose path cannot be represented safely");
      return;
    }
    result.total_size_bytes = saturating_add(result.total_size_bytes, m.size);
    ScanFile& file = result.files.emplace_back();
    file.id = ids.next();
    file.path = path.native();
    file.name = std::string(name);
    file.extension = extension_of(name);
    file.size_bytes = m.size;
    file.modified_ms = core::millis_since_epoch(m.modified);
    if (m.created) file.created_ms = core::millis_since_epoch(*m.created);
    file.accessed_ms = core::millis_since_epoch(m.accessed);
    file.os_path = std::move(path);
    file.modified_time = m.modified;
  }

  void run(const std::filesystem::path& root) {
    stack.push_back({root, 0});
    while (!stack.empty()) {
      const PendingDirectory dir = std::move(stack.back());
      stack.pop_back();
      if (result.files.size() >= kMaxScanFiles) {
        result.truncated = true;
        stack.clear();
        return;
      }
      if (dir.depth > kMaxScanDepth) {
        ++result.skipped_entries;
        push_scan_warning(result, dir.path, "Maximum directory depth (" + std::to_string(kMaxScanDepth) + ") reached");
        continue;
      }
      if (!list(dir)) return;
    }
  }
};

void compute_checksums(ScanResult& result, const std::filesystem::path& root) {
  // Counting first keeps a position list only for sizes that can form a group.
  std::unordered_map<std::uint64_t, std::uint32_t> counts;
  counts.reserve(result.files.size());
  for (const ScanFile& file : result.files) {
    if (file.size_bytes != 0) ++counts[file.size_bytes];
  }
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_size;
  for (std::size_t i = 0; i < result.files.size(); ++i) {
    const std::uint64_t size = result.files[i].size_bytes;
    if (size != 0 && counts[size] >= 2) by_size[size].push_back(i);
  }
  std::vector<SizeGroup> groups = collect_same_size_groups(std::move(by_size));
  std::sort(groups.begin(), groups.end(),
            [](const SizeGroup& a, const SizeGroup& b) { return a.size_bytes < b.size_bytes; });

  std::uint64_t spent = 0;
  for (const SizeGroup& group : groups) {
    const ScanFile& first = result.files[group.file_indices.front()];
    if (group.size_bytes > kMaxChecksumFileBytes) {
      push_scan_warning(result, first.os_path,
                        "Skipped checksums for " + std::to_string(group.file_indices.size()) +
                            " same-size files larger than the " + std::to_string(kMaxChecksumFileBytes >> 30) +
                            " GiB per-file limit");
      continue;
    }
    const std::uint64_t after = saturating_add(spent, saturating_mul(group.size_bytes, group.file_indices.size()));
    if (after > kChecksumBudgetBytes) {
      push_scan_warning(result, first.os_path,
                        "Skipped this same-size group because the scan checksum budget was reached");
      continue;
    }
    spent = after;
    for (const std::size_t index : group.file_indices) {
      ScanFile& file = result.files[index];
      auto digest = hash_checksum_candidate(file.os_path, root, group.size_bytes);
      if (digest) {
        file.checksum = std::move(digest).value();
      } else {
        push_scan_warning(result, file.os_path, digest.error());
      }
    }
  }
}

// Sorts by path bytes. Records are large, so positions are sorted and each record moved once.
void sort_by_path(std::vector<ScanFile>& files) {
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return files[a].path < files[b].path; });
  std::vector<ScanFile> sorted;
  sorted.reserve(files.size());
  for (const std::size_t i : order) sorted.push_back(std::move(files[i]));
  files = std::move(sorted);
}

}  // namespace

void push_scan_warning(ScanResult& result, const std::filesystem::path& path, std::string message) {
  result.warning_count = saturating_add(result.warning_count, 1);
  if (result.warnings.size() >= kMaxKeptWarnings) {
    result.warnings_truncated = true;
    return;
  }
  result.warnings.push_back({path_to_string(path), std::move(message)});
}

std::vector<SizeGroup> collect_same_size_groups(std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_size) {
  std::vector<SizeGroup> groups;
  for (auto& [size, indices] : by_size) {
    if (indices.size() >= 2) groups.push_back({size, std::move(indices)});
  }
  return groups;
}

ScanResult scan_folder_blocking(std::filesystem::path root) {
  ScanResult result;
  result.root = path_to_string(root);
  Walk walk{result, {}, {}, platform::is_volume_root(root)};
  walk.run(root);
  sort_by_path(result.files);
  compute_checksums(result, root);
  return result;
}

}  // namespace quillmere::local

#include "local/folder_scan.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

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

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_valid_text(std::string_view text) { return is_ascii(text) || core::is_valid_utf8(text); }

// Scan identifiers from the kernel's random source, drawn a page at a time instead of one system
// call per file, written straight into their 36-character text.
class IdSource {
 public:
  std::string next() {
    if (used_ == pool_.size()) {
      platform::fill_random(pool_);
      used_ = 0;
    }
    std::uint8_t* b = pool_.data() + used_;
    used_ += 16;
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(36, '-');
    std::size_t out = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      if (out == 8 || out == 13 || out == 18 || out == 23) ++out;
      id[out++] = kHex[b[i] >> 4];
      id[out++] = kHex[b[i] & 0xF];
    }
    return id;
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
  if (is_ascii(tail)) return ascii_lower(tail);
  gchar* lowered = g_utf8_strdown(tail.data(), static_cast<gssize>(tail.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

// A directory waiting on the walk stack; the root has depth 0. `node` is its place in the tree
// that puts the records in path order afterwards.
struct PendingDirectory {
  std::string path;
  std::uint64_t depth = 0;
  std::uint32_t node = 0;
};

// A listed (or waiting) directory: its name and where its files and subdirectories are. The
// files of one listing are recorded one after the other, so a range names them.
struct DirectoryNode {
  std::string name;
  std::uint32_t files_begin = 0;
  std::uint32_t files_end = 0;
  std::vector<std::uint32_t> children;
};

struct Walk {
  ScanResult& result;
  const core::Result<platform::DirectoryHandle>& root_handle;
  std::size_t root_length;  // bytes of the root's path that precede the first name below it
  bool root_is_volume_root;
  IdSource ids;
  std::vector<PendingDirectory> stack;
  std::vector<DirectoryNode> nodes;
  std::string entry_path;  // the current entry's path, rebuilt in place for every entry

  // Examines the entries of one directory; false when the walk must stop altogether.
  bool list(const PendingDirectory& dir) {
    const std::string_view below = std::string_view(dir.path).substr(std::min(root_length, dir.path.size()));
    auto opened = root_handle ? root_handle->list_beneath(below)
                              : core::Result<platform::DirectoryListing>(core::fail(root_handle.error()));
    if (!opened) {
      push_scan_warning(result, dir.path, opened.error());
      return true;
    }
    platform::DirectoryListing& listing = *opened;
    ++result.scanned_directories;
    const bool in_volume_root = dir.depth == 0 && root_is_volume_root;
    const bool folder_is_text = is_valid_text(dir.path);
    entry_path.assign(dir.path);
    if (!entry_path.ends_with('/')) entry_path.push_back('/');
    const std::size_t name_start = entry_path.size();
    nodes[dir.node].files_begin = static_cast<std::uint32_t>(result.files.size());
    const auto close_files = [&] { nodes[dir.node].files_end = static_cast<std::uint32_t>(result.files.size()); };
    for (;;) {
      auto next = listing.next();
      if (next && !*next) break;  // the end of the listing
      if (result.scanned_entries == kMaxScanEntries) {
        result.truncated = true;
        stack.clear();
        close_files();
        return false;
      }
      ++result.scanned_entries;
      if (result.files.size() >= kMaxScanFiles) {
        result.truncated = true;
        break;  // the next directory taken from the stack stops the walk
      }
      if (!next) {
        push_scan_warning(result, dir.path, next.error());
        break;  // nothing more comes from a listing after an error
      }
      entry_path.resize(name_start);
      entry_path.append(**next);
      examine(dir, listing, **next, in_volume_root, folder_is_text);
    }
    close_files();
    return true;
  }

  void examine(const PendingDirectory& dir, const platform::DirectoryListing& listing, std::string_view name,
               bool in_volume_root, bool folder_is_text) {
    // The listing's name is followed by its NUL, so it is passed on as a C string.
    auto metadata = listing.metadata_of(name.data());
    if (!metadata) {
      push_scan_warning(result, entry_path, metadata.error());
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
      const auto node = static_cast<std::uint32_t>(nodes.size());
      nodes.push_back({std::string(name), 0, 0, {}});
      nodes[dir.node].children.push_back(node);
      stack.push_back({entry_path, dir.depth + 1, node});
      return;
    }
    record_file(name, m, folder_is_text);
  }

  void record_file(std::string_view name, const platform::FileMetadata& m, bool folder_is_text) {
    if (!folder_is_text || !is_valid_text(name)) {
      ++result.skipped_entries;
      push_scan_warning(result, entry_path, "Skipped a file whose path cannot be represented safely");
      return;
    }
    result.total_size_bytes = saturating_add(result.total_size_bytes, m.size);
    ScanFile& file = result.files.emplace_back();
    file.id = ids.next();
    file.path = entry_path;
    file.name = name;
    file.extension = extension_of(name);
    file.size_bytes = m.size;
    file.modified_ms = core::millis_since_epoch(m.modified);
    if (m.created) file.created_ms = core::millis_since_epoch(*m.created);
    file.accessed_ms = core::millis_since_epoch(m.accessed);
    file.modified_time = m.modified;
  }

  void run(const std::string& root) {
    nodes.push_back({std::string(), 0, 0, {}});
    stack.push_back({root, 0, 0});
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

// Byte order of the paths below one folder, decided by the names alone: a file sorts by its name,
// a subfolder by its name followed by "/" (the separator that follows it in every path below it).
int compare_keys(std::string_view a, bool a_folder, std::string_view b, bool b_folder) {
  const std::size_t common = std::min(a.size(), b.size());
  if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c;
  const auto byte_after = [](std::string_view name, bool folder, std::size_t at) -> int {
    if (at < name.size()) return static_cast<unsigned char>(name[at]);
    return (folder && at == name.size()) ? '/' : -1;  // -1: the key has ended
  };
  for (std::size_t at = common;; ++at) {
    const int x = byte_after(a, a_folder, at);
    const int y = byte_after(b, b_folder, at);
    if (x != y || x < 0) return x - y;
  }
}

// The order of the records by their path bytes. Names below one folder are sorted alone, and the
// folders are then walked in that order, merging each folder's files with its subfolders: no path
// is compared with another whole, and no long common prefix is compared over and over.
std::vector<std::uint32_t> path_order(const std::vector<ScanFile>& files, std::vector<DirectoryNode>& nodes) {
  std::vector<std::uint32_t> order;
  order.reserve(files.size());
  std::vector<std::uint32_t> local;
  struct Frame {
    std::uint32_t node;
    std::vector<std::uint32_t> files;  // this folder's files in name order
    std::size_t next_file = 0;
    std::size_t next_child = 0;
  };
  const auto open = [&](std::uint32_t node) {
    DirectoryNode& n = nodes[node];
    std::sort(n.children.begin(), n.children.end(), [&](std::uint32_t a, std::uint32_t b) {
      return compare_keys(nodes[a].name, true, nodes[b].name, true) < 0;
    });
    Frame frame{node, {}, 0, 0};
    frame.files.resize(n.files_end - n.files_begin);
    for (std::uint32_t i = 0; i < frame.files.size(); ++i) frame.files[i] = n.files_begin + i;
    std::sort(frame.files.begin(), frame.files.end(),
              [&](std::uint32_t a, std::uint32_t b) { return files[a].name < files[b].name; });
    return frame;
  };
  std::vector<Frame> frames;
  frames.push_back(open(0));
  while (!frames.empty()) {
    Frame& f = frames.back();
    const DirectoryNode& n = nodes[f.node];
    const bool files_left = f.next_file < f.files.size();
    const bool children_left = f.next_child < n.children.size();
    if (!files_left && !children_left) {
      frames.pop_back();
      continue;
    }
    const bool take_file =
        files_left && (!children_left || compare_keys(files[f.files[f.next_file]].name, false,
                                                      nodes[n.children[f.next_child]].name, true) < 0);
    if (take_file) {
      order.push_back(f.files[f.next_file++]);
    } else {
      const std::uint32_t child = n.children[f.next_child++];
      frames.push_back(open(child));  // `f` is not used past this point
    }
  }
  return order;
}

// Puts files[order[i]] at position i, moving each record once along the permutation's cycles.
void apply_order(std::vector<ScanFile>& files, std::vector<std::uint32_t> order) {
  constexpr std::uint32_t kPlaced = std::numeric_limits<std::uint32_t>::max();
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == kPlaced || order[i] == i) continue;
    ScanFile held = std::move(files[i]);
    std::uint32_t at = i;
    for (;;) {
      const std::uint32_t from = order[at];
      order[at] = kPlaced;
      if (from == i) {
        files[at] = std::move(held);
        break;
      }
      files[at] = std::move(files[from]);
      at = from;
    }
  }
}

// Walks the groups in size order: a group over the per-file limit or the budget gets its warning;
// the files of an admitted group are hashed one after the other in path order, each failure a
// warning of its own.
void compute_checksums(ScanResult& result, const std::filesystem::path& root) {
  const std::vector<SizeGroup> groups = collect_same_size_groups(result.files);
  std::optional<RootedChecksums> checksums;
  std::uint64_t spent = 0;
  for (const SizeGroup& group : groups) {
    const std::string& first = result.files[group.file_indices.front()].path;
    if (group.size_bytes > kMaxChecksumFileBytes) {
      push_scan_warning(result, first,
                        "Skipped checksums for " + std::to_string(group.file_indices.size()) +
                            " same-size files larger than the " + std::to_string(kMaxChecksumFileBytes >> 30) +
                            " GiB per-file limit");
      continue;
    }
    const std::uint64_t after = saturating_add(spent, saturating_mul(group.size_bytes, group.file_indices.size()));
    if (after > kChecksumBudgetBytes) {
      push_scan_warning(result, first, "Skipped this same-size group because the scan checksum budget was reached");
      continue;
    }
    spent = after;
    if (!checksums) checksums.emplace(root);
    for (const std::uint32_t index : group.file_indices) {
      ScanFile& file = result.files[index];
      auto digest = checksums->hash(file.path, group.size_bytes);
      if (digest) {
        file.checksum = std::move(digest).value();
      } else {
        push_scan_warning(result, file.path, std::move(digest).error());
      }
    }
  }
}

}  // namespace

void push_scan_warning(ScanResult& result, std::string_view path, std::string message) {
  result.warning_count = saturating_add(result.warning_count, 1);
  if (result.warnings.size() >= kMaxKeptWarnings) {
    result.warnings_truncated = true;
    return;
  }
  result.warnings.push_back({core::utf8_lossy(path), std::move(message)});
}

std::vector<SizeGroup> collect_same_size_groups(const std::vector<ScanFile>& files) {
  // (size, position) pairs sorted once: equal sizes end up side by side, positions ascending.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sized;
  sized.reserve(files.size());
  for (std::uint32_t i = 0; i < files.size(); ++i) {
    if (files[i].size_bytes != 0) sized.emplace_back(files[i].size_bytes, i);
  }
  std::sort(sized.begin(), sized.end());
  std::vector<SizeGroup> groups;
  for (std::size_t begin = 0; begin < sized.size();) {
    std::size_t end = begin + 1;
    while (end < sized.size() && sized[end].first == sized[begin].first) ++end;
    if (end - begin >= 2) {
      SizeGroup& group = groups.emplace_back();
      group.size_bytes = sized[begin].first;
      group.file_indices.reserve(end - begin);
      for (std::size_t i = begin; i < end; ++i) group.file_indices.push_back(sized[i].second);
    }
    begin = end;
  }
  return groups;
}

ScanResult scan_folder_blocking(std::filesystem::path root) {
  ScanResult result;
  const std::string& root_text = root.native();
  result.root = path_to_string(root);
  // Room for the most records a scan keeps; pages that stay unused are never touched.
  result.files.reserve(kMaxScanFiles);
  const auto root_handle = platform::DirectoryHandle::open_plain(root);
  Walk walk{result,
            root_handle,
            root_text.ends_with('/') ? root_text.size() : root_text.size() + 1,
            platform::is_volume_root(root),
            {},
            {},
            {},
            {}};
  walk.run(root_text);
  apply_order(result.files, path_order(result.files, walk.nodes));
  compute_checksums(result, root);
  return result;
}

}  // namespace quillmere::local

// Tree generators and in-process measurements of the local side, driven by run.py. Prints one
// "key value" line per figure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "local/folder_approval.h"
#include "local/folder_scan.h"
#include "local/scan_command.h"
#include "local/trash_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool write_file(const fs::path& path, const std::vector<char>& content, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, content.data() + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}

bool sparse_file(const fs::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// `count` folders at depths 1 to `max_depth`: each folder hangs below a random earlier folder
// that is not yet at the deepest level.
std::vector<fs::path> make_folders(const fs::path& root, int count, int max_depth, std::mt19937_64& rng) {
  std::vector<fs::path> folders;
  std::vector<int> depth;
  for (int i = 0; i < count; ++i) {
    fs::path parent = root;
    int d = 1;
    if (!folders.empty() && rng() % 8 != 0) {
      const std::size_t at = rng() % folders.size();
      if (depth[at] < max_depth) {
        parent = folders[at];
        d = depth[at] + 1;
      }
    }
    folders.push_back(parent / ("folder" + std::to_string(i)));
    depth.push_back(d);
    fs::create_directories(folders.back());
  }
  return folders;
}

// 100,000 files in 5,000 folders at depths 1 to 11, every file with its own size (sparse).
int generate_walk_tree(const fs::path& root) {
  std::mt19937_64 rng(11);
  const auto folders = make_folders(root, 5000, 11, rng);
  std::uint64_t size = 1;
  for (const auto& folder : folders) {
    for (int f = 0; f < 20; ++f) {
      if (!sparse_file(folder / ("file" + std::to_string(f) + ".dat"), size++)) return 1;
    }
  }
  return 0;
}

// 50,000 files: 8,163 same-size groups of 38,800 files in all, each group holding one set of
// identical files and files of the same size with other bytes; 11,200 files of sizes nobody else
// has. As in real folders, same sizes are mostly small files and the big ones stand alone.
int generate_duplicate_tree(const fs::path& root) {
  std::mt19937_64 rng(7);
  const auto folders = make_folders(root, 2500, 4, rng);
  constexpr int kGroups = 8163;
  constexpr int kCandidates = 38800;
  constexpr int kSingles = 11200;
  std::vector<std::uint64_t> group_sizes(kGroups);
  std::iota(group_sizes.begin(), group_sizes.end(), 1024);
  for (auto& s : group_sizes) s = 1024 + (s - 1024) * 3;  // 1 KiB to 25 KiB, all different
  std::vector<char> bytes(4 * 1024 * 1024);
  for (auto& b : bytes) b = static_cast<char>(rng());
  const auto random_slice = [&](std::size_t size) {
    std::vector<char> out(size);
    const std::size_t start = rng() % (bytes.size() - size);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), size, out.begin());
    // Distinct first bytes, so no two "different" files are equal by chance.
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 16); ++i) out[i] = static_cast<char>(rng());
    return out;
  };
  int made = 0;
  const auto place = [&](const std::vector<char>& content, std::size_t size) {
    const fs::path& folder = folders[rng() % folders.size()];
    return write_file(folder / ("f" + std::to_string(made++) + ".bin"), content, size);
  };
  int candidates = 0;
  for (int g = 0; g < kGroups; ++g) {
    const std::size_t size = group_sizes[static_cast<std::size_t>(g)];
    const int members = kCandidates / kGroups + (g < kCandidates % kGroups ? 1 : 0);
    const int copies = 2 + static_cast<int>(rng() % 2);
    const auto duplicate = random_slice(size);
    for (int m = 0; m < members; ++m) {
      if (!place(m < copies ? duplicate : random_slice(size), size)) return 1;
    }
    candidates += members;
  }
  // The singles carry the rest of the 2.65 GB; their sizes lie above every group's.
  const std::uint64_t group_bytes = [&] {
    std::uint64_t sum = 0;
    for (int g = 0; g < kGroups; ++g) sum += group_sizes[static_cast<std::size_t>(g)];
    return sum * kCandidates / kGroups;
  }();
  const std::uint64_t single_total = 2'650'000'000ULL - group_bytes;
  // Sizes from 32 KiB up in steps, one per file, so that no two are equal.
  const std::uint64_t step = (2 * (single_total / kSingles) - 64 * 1024) / kSingles;
  for (int i = 0; i < kSingles; ++i) {
    const std::size_t size = 32 * 1024 + static_cast<std::size_t>(static_cast<std::uint64_t>(i) * step + rng() % step);
    std::vector<char> content(size);
    for (std::size_t at = 0; at < size; at += bytes.size() / 2) {
      const std::size_t n = std::min(size - at, bytes.size() / 2);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(rng() % (bytes.size() / 2)), n,
                  content.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!place(content, size)) return 1;
  }
  std::printf("files %d\ncandidates %d\n", made, candidates);
  return 0;
}

// `count` files in folders of 200: all of `size` bytes with different bytes (`same`), or each of
// its own size near `size` with nothing to read (`control`).
int generate_flat_tree(const fs::path& root, int count, std::size_t size, bool same) {
  std::mt19937_64 rng(3);
  std::vector<char> content(size);
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 200));
    if (i % 200 == 0) fs::create_directories(folder);
    const fs::path file = folder / ("f" + std::to_string(i) + ".bin");
    if (same) {
      for (auto& b : content) b = static_cast<char>(rng());
      if (!write_file(file, content, size)) return 1;
    } else if (!sparse_file(file, size + static_cast<std::size_t>(i))) {
      return 1;
    }
  }
  return 0;
}

int scan(const fs::path& root) {
  const auto start = Clock::now();
  const quillmere::local::ScanResult result = quillmere::local::scan_folder_blocking(root);
  const double elapsed = seconds_since(start);
  std::size_t hashed = 0;
  for (const auto& f : result.files) hashed += f.checksum ? 1 : 0;
  std::printf("seconds %.6f\nfiles %zu\nhashed %zu\nwarnings %llu\n", elapsed, result.files.size(), hashed,
              static_cast<unsigned long long>(result.warning_count));
  return 0;
}

class FixedPicker final : public quillmere::platform::FolderPicker {
 public:
  explicit FixedPicker(fs::path folder) : folder_(std::move(folder)) {}
  quillmere::core::Result<std::optional<fs::path>> pick_folder() override { return std::optional(folder_); }

 private:
  fs::path folder_;
};

int trash(const fs::path& root) {
  quillmere::local::AppState state{quillmere::local::new_scan_manifest()};
  FixedPicker picker(root);
  auto chosen = quillmere::local::choose_folder(state, picker);
  if (!chosen) return std::fprintf(stderr, "%s\n", chosen.error().c_str()), 1;
  auto scanned = quillmere::local::scan_folder(state, root.string());
  if (!scanned) return std::fprintf(stderr, "%s\n", scanned.error().c_str()), 1;
  std::vector<std::string> ids;
  for (const auto& f : scanned->files) ids.push_back(f.id);
  const auto start = Clock::now();
  auto result = quillmere::local::trash_files(state, ids);
  const double elapsed = seconds_since(start);
  if (!result) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
  std::printf("seconds %.6f\ntrashed %zu\nfailed %zu\n", elapsed, result->trashed_ids.size(), result->failed.size());
  return result->failed.empty() ? 0 : 1;
}

// Runs `argv` with its input and output redirected to files and prints its wall time and its own
// peak RSS. A launcher of its own keeps the caller's memory out of the child's peak: a process
// started straight from a large one (the Python driver) inherits that one's peak at exec.
int run_measured(const char* input, const char* output, char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::fprintf(stderr, "cannot start %s\n", argv[0]), 1;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double elapsed = seconds_since(start);
  std::printf("seconds %.6f\npeak_rss_mb %.1f\nstatus %d\n", elapsed, static_cast<double>(usage.ru_maxrss) / 1024.0,
              status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "gen-walk") return generate_walk_tree(argv[2]);
  if (args.size() == 2 && args[0] == "gen-dups") return generate_duplicate_tree(argv[2]);
  if (args.size() == 2 && args[0] == "gen-same") return generate_flat_tree(argv[2], 20000, 8192, true);
  if (args.size() == 2 && args[0] == "gen-control") return generate_flat_tree(argv[2], 20000, 8192, false);
  if (args.size() == 2 && args[0] == "scan") return scan(args[1]);
  if (args.size() == 2 && args[0] == "trash") return trash(args[1]);
  if (args.size() >= 4 && args[0] == "run") return run_measured(argv[2], argv[3], argv + 4);
  std::fprintf(stderr,
               "usage: local_bench gen-walk|gen-dups|gen-same|gen-control DIR | scan DIR | trash DIR | "
               "run INPUT OUTPUT COMMAND...\n");
  return 2;
}

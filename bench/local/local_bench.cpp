// Measurements of the local side, driven by run.sh: tree generation, the walk, the full scan with
// checksums, and the move of scanned files to the trash. Prints one "key value" line per figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "local/folder_approval.h"
#include "local/folder_scan.h"
#include "local/scan_command.h"
#include "local/trash_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// `folders` folders of `per_folder` files each; every file has its own size (sparse, so cheap).
int generate_walk_tree(const fs::path& root, int folders, int per_folder) {
  std::uint64_t size = 1;
  for (int d = 0; d < folders; ++d) {
    const fs::path folder = root / ("group" + std::to_string(d / 100)) / ("folder" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < per_folder; ++f) {
      const fs::path file = folder / ("file" + std::to_string(f) + ".dat");
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size++)) != 0) {
        std::perror(file.c_str());
        return 1;
      }
      ::close(fd);
    }
  }
  return 0;
}

int walk(const fs::path& root, int repeat) {
  double best = 1e9;
  std::size_t files = 0;
  bool truncated = false;
  for (int i = 0; i < repeat; ++i) {
    const auto start = Clock::now();
    const quillmere::local::ScanResult result = quillmere::local::scan_folder_blocking(root);
    best = std::min(best, seconds_since(start));
    files = result.files.size();
    truncated = result.truncated;
  }
  std::printf("seconds %.4f\nfiles %zu\ntruncated %d\npeak_rss_mb %.1f\n", best, files, truncated ? 1 : 0,
              peak_rss_mb());
  return 0;
}

int scan(const fs::path& root) {
  const auto start = Clock::now();
  const quillmere::local::ScanResult result = quillmere::local::scan_folder_blocking(root);
  const double elapsed = seconds_since(start);
  std::size_t hashed = 0;
  for (const auto& f : result.files) hashed += f.checksum ? 1 : 0;
  std::printf("seconds %.4f\nfiles %zu\nhashed %zu\nwarnings %llu\n", elapsed, result.files.size(), hashed,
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
  std::printf("seconds %.4f\ntrashed %zu\nfailed %zu\n", elapsed, result->trashed_ids.size(), result->failed.size());
  return result->failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "gen-walk") {
    return generate_walk_tree(args[1], args.size() > 2 ? std::atoi(argv[3]) : 5000,
                              args.size() > 3 ? std::atoi(argv[4]) : 20);
  }
  if (args.size() >= 2 && args[0] == "walk") return walk(args[1], args.size() > 2 ? std::atoi(argv[3]) : 5);
  if (args.size() == 2 && args[0] == "scan") return scan(args[1]);
  if (args.size() == 2 && args[0] == "trash") return trash(args[1]);
  std::fprintf(stderr,
               "usage: local_bench gen-walk DIR [FOLDERS PER_FOLDER] | walk DIR [REPEAT] | scan DIR | trash DIR\n");
  return 2;
}

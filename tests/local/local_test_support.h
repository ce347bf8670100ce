// Real folders on disk for the local tests. The test process points HOME and XDG_DATA_HOME into
// its own area before anything reads them, so the desktop trash stays inside the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json_reader.h"

namespace quillmere::testing {

// The test process's own area on disk (not tmpfs), removed when the process ends.
const std::filesystem::path& test_area();
// $XDG_DATA_HOME/Trash inside the test area.
std::filesystem::path trash_dir();

// A fresh empty folder inside the test area; removed with the object.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Writes `content` to root/relative, creating parent folders; returns the full path.
  std::filesystem::path file(std::string_view relative, std::string_view content = "") const;
  std::filesystem::path dir(std::string_view relative) const;

 private:
  std::filesystem::path root_;
};

// Sets the last-write time of `path` (seconds may be negative; nanoseconds 0..999,999,999).
void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds);
// A sparse file of `size` bytes (all zero), cheap whatever the size.
void make_sparse(const std::filesystem::path& path, std::uint64_t size);
// Creates `count` empty files named prefix0, prefix1, ... in `folder`.
void make_empty_files(const std::filesystem::path& folder, std::string_view prefix, std::size_t count);

// The command harness as a child process: one JSON request line in, one JSON reply line out.
class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  core::Json request(const core::Json& request);
  // Queues the picker's next answer and runs choose_folder.
  core::Json choose(const std::filesystem::path& folder);
  core::Json command(std::string_view name, const core::Json& args = core::Json::object());

 private:
  int to_child_ = -1;
  int from_child_ = -1;
  int pid_ = -1;
  std::string buffered_;
};

}  // namespace quillmere::testing

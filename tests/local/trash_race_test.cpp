// A hostile writer inside the scanned folder: while one trash request runs, another thread keeps
// swapping the folder that holds the selected files with a link to a folder outside, whose entries
// bear the same names (regular files of the same sizes, and whole folders).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "local/folder_approval.h"
#include "local/scan_command.h"
#include "local/trash_files.h"
#include "local_test_support.h"
#include "platform/trash.h"
#include "scripted_services.h"

namespace quillmere::local {
namespace {

namespace fs = std::filesystem;

// Each round requests kFiles files. Each file has a distinct length of i+1 bytes. Several rounds
// give the swapper more chances to land in the middle of a request.
constexpr int kFiles = 300;
constexpr int kRounds = 4;

// For example, file_name(7) gives f7.dat, the same name inside sub and outside.
std::string file_name(int i) { return "f" + std::to_string(i) + ".dat"; }

// The Path= lines of every info file in the trash.
std::set<std::string> trashed_paths() {
  std::set<std::string> out;
  // trash_dir is where the default mover writes. Without an info folder, nothing has been trashed,
  // and the result is an empty set.
  const fs::path info = testing::trash_dir() / "info";
  if (!fs::exists(info)) return out;
  for (const auto& entry : fs::directory_iterator(info)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // substr(5) drops the Path= prefix and keeps the value exactly as written.
      if (line.starts_with("Path=")) out.insert(line.substr(5));
    }
  }
  return out;
}

TEST(TrashRace, SwappingTheFolderWithALinkOutsideNeverMovesAnythingFromOutside) {
  testing::TempTree tree;
  const fs::path root = tree.root();
  const fs::path sub = root / "sub";
  const fs::path swap = root / "swap";
  const fs::path outside = tree.dir("../outside-" + root.filename().string());
  for (int i = 0; i < kFiles; ++i) {
    const std::string content(static_cast<std::size_t>(i + 1), 'x');
    if (i % 2 == 0) {
      // Outside content is made of x and inside content of y. The trash check below relies on that
      // difference to spot anything taken from outside.
      std::ofstream(outside / file_name(i)) << content;
    } else {
      fs::create_directory(outside / file_name(i));
      std::ofstream(outside / file_name(i) / "inner.txt") << content;
    }
  }

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round starts with an empty trash, a fresh sub of y files, and no swap link yet.
    fs::remove_all(testing::trash_dir());
    fs::remove_all(sub);
    fs::remove(swap);
    fs::create_directory(sub);
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(sub / file_name(i)) << std::string(static_cast<std::size_t>(i + 1), 'y');

    AppState state{new_scan_manifest()};
    testing::ScriptedFolderPicker picker;
    picker.queue(root);
    ASSERT_TRUE(choose_folder(state, picker).ok());
    fs::create_directory_symlink(outside, swap);  // made after the scan's walk would have skipped it anyway
    auto scan = scan_folder(state, root.string());
    ASSERT_TRUE(scan.ok()) << scan.error();
    // The scan must see exactly the files in sub, and nothing under the swap link.
    ASSERT_EQ(scan->files.size(), static_cast<std::size_t>(kFiles));
    std::vector<std::string> ids;
    for (const auto& f : scan->files) ids.push_back(f.id);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::atomic<int> swap_error{0};
    std::thread swapper([&] {
      while (!stop.load()) {
        // RENAME_EXCHANGE swaps the two names atomically, so sub alternately names the real folder
        // and the link to outside. On the first failure the thread saves errno and stops.
        if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) {
          ++swaps;
        } else {
          swap_error = errno;
          return;
        }
      }
    });
    // The request starts only once the swapping has.
    while (swaps.load() == 0 && swap_error.load() == 0) std::this_thread::yield();
    auto result = trash_files(state, ids);
    // The swapper stops only after the whole request has returned, so it runs for the entire call.
    stop = true;
    swapper.join();
    // An odd number of swaps leaves sub as the link. One more exchange puts the real folder back
    // before the checks below read sub.
    if (fs::is_symlink(sub)) {
      ASSERT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
    }
    ASSERT_EQ(swap_error.load(), 0) << "the swapping stopped early";
    ASSERT_TRUE(result.ok()) << result.error();
    // Every requested id must end up in exactly one of the two lists.
    EXPECT_EQ(result->trashed_ids.size() + result->failed.size(), ids.size());

    // Everything outside is where it was, as it was.
    for (int i = 0; i < kFiles; ++i) {
      const fs::path p = outside / file_name(i);
      ASSERT_EQ(fs::is_directory(fs::symlink_status(p)), i % 2 == 1) << p;
      ASSERT_TRUE(fs::exists(i % 2 == 0 ? p : p / "inner.txt")) << p;
    }
    // The trash holds exactly the moved files, each a regular file from inside, named by its path.
    std::size_t in_trash = 0;
    for (const auto& entry : fs::directory_iterator(testing::trash_dir() / "files")) {
      // A link, a folder, or any byte other than y would mean something not checked inside was
      // moved.
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << entry.path();
      std::ifstream in(entry.path());
      std::stringstream content;
      content << in.rdbuf();
      ASSERT_EQ(content.str().find_first_not_of('y'), std::string::npos) << entry.path();
      ++in_trash;
    }
    EXPECT_EQ(in_trash, result->trashed_ids.size());
    std::set<std::string> expected_paths;
    std::size_t left = 0;
    for (int i = 0; i < kFiles; ++i) {
      // A file missing from sub counts as trashed, and its full path must appear as a Path= line.
      // Files still present must match the number of failures.
      if (fs::exists(sub / file_name(i))) {
        ++left;
      } else {
        expected_paths.insert((sub / file_name(i)).string());
      }
    }
    EXPECT_EQ(left, result->failed.size());
    EXPECT_EQ(trashed_paths(), expected_paths);
  }
}

// Calls move_to_trash directly with an identity read earlier. The named entry must move only when
// its current identity equals the checked one.
TEST(TrashRace, TheMoveTakesOnlyTheObjectThatWasChecked) {
  testing::TempTree tree;
  tree.file("file", "1");
  tree.file("other", "2");
  tree.dir("folder/inner");
  fs::remove_all(testing::trash_dir());
  auto parent = platform::DirectoryHandle::open_plain(tree.root());
  ASSERT_TRUE(parent.ok()) << parent.error();
  // Identities come from the already-open parent handle and are read before any move happens.
  const auto identity = [&](const std::string& name) { return parent->metadata_of(name)->identity(); };

  struct Case {
    const char* name;
    platform::FileIdentity checked;
    bool moved;
  };
  const Case cases[] = {
      {"file", identity("other"), false},  // another file took the checked one's name
      {"folder", identity("folder"), false},
      {"file", identity("file"), true},
  };
  // The cases run in order. The first two must leave file and folder in place, so the third can
  // still move file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto moved = platform::move_to_trash(*parent, c.name, tree.root() / c.name, c.checked);
    EXPECT_EQ(moved.ok(), c.moved);
    EXPECT_EQ(fs::exists(tree.root() / c.name), !c.moved);
  }
  std::vector<std::string> info;
  for (const auto& entry : fs::directory_iterator(testing::trash_dir() / "info")) {
    info.push_back(entry.path().filename().string());
  }
  // Only the successful third case left an info file, named after the entry.
  EXPECT_EQ(info, std::vector<std::string>{"file.trashinfo"});
}

}  // namespace
}  // namespace quillmere::local

/*
 * Tests scan_folder against an AppState and a scripted folder picker. A scan is refused unless its
 * folder was chosen first. A successful scan stores a manifest of the files it found, keyed by id.
 * A newer scan or folder choice supersedes a scan still running, and a failed scan clears the
 * manifest. HeldScan pauses a scan between walking and reporting so tests can act in that gap.
 * ManifestEntries is tested as a map keyed by exact id text.
 */
#include "local/scan_command.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "local/folder_approval.h"
#include "local/folder_scan.h"
#include "local_test_support.h"
#include "scripted_services.h"

namespace quillmere::local {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

class ScanFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.txt and sub/b.txt share content; c.bin differs from both.
    tree.file("a.txt", "same");
    tree.file("sub/b.txt", "same");
    tree.file("c.bin", "x");
  }

  void choose(const fs::path& folder) {
    picker.queue(folder);
    // A failed ASSERT in a void helper ends only the helper, not the test that called it.
    ASSERT_TRUE(choose_folder(state, picker).ok());
  }

  ScanManifest manifest() {
    // with runs the lambda under the manifest's lock; the returned copy lets tests read the
    // manifest without holding the lock.
    return *state.scan_manifest->with([](ScanManifest& m) { return m; });
  }

  AppState state{new_scan_manifest()};
  testing::ScriptedFolderPicker picker;
  TempTree tree;
};

TEST_F(ScanFolder, RefusesAFolderThatWasNotChosen) {
  auto before = scan_folder(state, tree.root().string());
  EXPECT_EQ(before.error(), "This folder was not selected with the Quillmere folder picker");
  // Before any choice the generation is 0, and a refused scan does not change it.
  EXPECT_EQ(manifest().generation, 0U);

  // Choosing sub approves only sub, not its parent folder.
  choose(tree.root() / "sub");
  EXPECT_EQ(scan_folder(state, tree.root().string()).error(),
            "This folder was not selected with the Quillmere folder picker");
  EXPECT_EQ(scan_folder(state, "relative").error(), "The folder path must be absolute");
  // One choice has raised the generation to 1; the two refused scans left it unchanged.
  EXPECT_EQ(manifest().generation, 1U);
}

TEST_F(ScanFolder, RecordsTheManifestOfTheScanUnderAnyWrittenFormOfTheFolder) {
  choose(tree.root());
  // A trailing slash and a sub/.. form must both resolve to the chosen root.
  for (const std::string& written : {tree.root().string() + "/", (tree.root() / "sub" / "..").string()}) {
    SCOPED_TRACE(written);
    auto result = scan_folder(state, written);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->root, tree.root().string());
    const ScanManifest m = manifest();
    EXPECT_EQ(m.root, tree.root());
    ASSERT_EQ(m.entries.size(), result->files.size());
    for (const auto& file : result->files) {
      // at throws for an unknown id, so every reported file must be in the manifest.
      const ManifestEntry& entry = m.entries.at(file.id);
      EXPECT_EQ(entry.path, file.os_path());
      EXPECT_EQ(entry.size_bytes, file.size_bytes);
      EXPECT_EQ(entry.modified_time, file.modified_time);
      EXPECT_EQ(entry.checksum, file.checksum);
    }
  }
}

TEST_F(ScanFolder, AScanOfAnEmptyFolderRecordsItsRoot) {
  const fs::path empty = tree.dir("empty");
  choose(empty);
  ASSERT_TRUE(scan_folder(state, empty.string()).ok());
  EXPECT_EQ(manifest().root, empty);
  EXPECT_TRUE(manifest().entries.empty());
}

// Runs a scan on another thread whose body waits, after walking, until `release` is set.
struct HeldScan {
  std::promise<void> entered;
  std::promise<void> release;
  std::future<core::Result<ScanResult>> outcome;

  HeldScan(AppState& state, const fs::path& root) {
    auto released = release.get_future().share();
    // this is captured, so a HeldScan must stay in place while the scan runs. The shared future is
    // copied into both lambdas.
    outcome = std::async(std::launch::async, [this, &state, root, released] {
      return scan_folder(state, root.string(), [this, released](fs::path r) {
        ScanResult result = scan_folder_blocking(std::move(r));
        entered.set_value();
        released.wait();
        return result;
      });
    });
    // The constructor returns only after the walk has finished, so the scan is paused before it
    // reports.
    entered.get_future().wait();
  }
};

TEST_F(ScanFolder, ANewerScanSupersedesARunningOne) {
  choose(tree.root());
  HeldScan first(state, tree.root());
  // The second scan runs and finishes while the first is paused.
  auto second = scan_folder(state, tree.root().string());
  ASSERT_TRUE(second.ok());
  first.release.set_value();
  // The first scan finishes after the second and is refused; the manifest then holds the second
  // scan's files.
  EXPECT_EQ(first.outcome.get().error(), "This scan was superseded by a newer folder selection or scan");
  const ScanManifest m = manifest();
  ASSERT_EQ(m.entries.size(), second->files.size());
  for (const auto& file : second->files) EXPECT_TRUE(m.entries.contains(file.id));
}

TEST_F(ScanFolder, AFolderChoiceDuringAScanSupersedesItEvenForTheSameFolder) {
  choose(tree.root());
  HeldScan running(state, tree.root());
  // Choosing again supersedes the scan even for the same folder, and the choice leaves the
  // manifest without a root.
  choose(tree.root());
  running.release.set_value();
  EXPECT_EQ(running.outcome.get().error(), "This scan was superseded by a newer folder selection or scan");
  EXPECT_FALSE(manifest().root.has_value());
}

TEST_F(ScanFolder, AScanThatCannotFinishLeavesTheManifestEmpty) {
  choose(tree.root());
  ASSERT_TRUE(scan_folder(state, tree.root().string()).ok());
  auto failed = scan_folder(state, tree.root().string(),
                            [](fs::path) -> ScanResult { throw std::runtime_error("out of memory"); });
  EXPECT_EQ(failed.error(), "The folder scan could not finish: out of memory");
  // The failure also clears the manifest left by the successful scan before it.
  EXPECT_FALSE(manifest().root.has_value());
  EXPECT_TRUE(manifest().entries.empty());
}

TEST_F(ScanFolder, APoisonedManifestLockRefusesTheScan) {
  choose(tree.root());
  // A throw inside with leaves the lock poisoned, and later scans are refused.
  EXPECT_THROW(state.scan_manifest->with([](ScanManifest&) { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(scan_folder(state, tree.root().string()).error(), "The scan-manifest state is unavailable");
}

TEST(ManifestEntries, FindsReplacesAndErasesByExactText) {
  ManifestEntries entries;
  std::map<std::string, std::uint64_t> expected;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    entries.insert_or_assign("id" + std::to_string(i), ManifestEntry{"/p", std::nullopt, i, {}});
    expected["id" + std::to_string(i)] = i;
  }
  // Erasing every third id removes 334 of the 1000 entries.
  for (std::uint64_t i = 0; i < 1000; i += 3) {
    EXPECT_TRUE(entries.erase("id" + std::to_string(i)));
    expected.erase("id" + std::to_string(i));
  }
  EXPECT_FALSE(entries.erase("id0"));
  // Multiples of 6 are among the erased ids; 167 come back with size i+1, giving 1000 − 334 + 167
  // = 833 entries.
  for (std::uint64_t i = 0; i < 1000; i += 6) {  // back into erased places
    entries.insert_or_assign("id" + std::to_string(i), ManifestEntry{"/p", std::nullopt, i + 1, {}});
    expected["id" + std::to_string(i)] = i + 1;
  }
  // id1 already exists, so it is replaced and the count stays the same.
  entries.insert_or_assign("id1", ManifestEntry{"/p", std::nullopt, 7, {}});
  expected["id1"] = 7;

  ASSERT_EQ(entries.size(), expected.size());
  for (const auto& [id, size] : expected) {
    SCOPED_TRACE(id);
    ASSERT_NE(entries.find(id), nullptr);
    EXPECT_EQ(entries.find(id)->size_bytes, size);
  }
  std::size_t iterated = 0;
  // Each entry must be visited once, with its expected size.
  for (const auto& [id, entry] : entries) iterated += expected.at(id) == entry.size_bytes ? 1 : 0;
  EXPECT_EQ(iterated, expected.size());
  // id3 was erased (a multiple of 3 but not of 6); the others differ from id1 by case, a trailing
  // space or a NUL, or are empty.
  for (const std::string& missing : std::vector<std::string>{"id3", "ID1", "id1 ", std::string("id1\0", 4), ""}) {
    EXPECT_EQ(entries.find(missing), nullptr) << missing;
  }
}

}  // namespace
}  // namespace quillmere::local

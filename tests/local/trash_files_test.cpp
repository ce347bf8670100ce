/*
 * Tests trash_files and trash_scan_items on a real temporary tree. Each test chooses a folder
 * through the scripted picker, scans it, and then asks to trash items by scan id. The fixture's
 * record mover never touches the disk; it only appends each item's path to moved. Tests then
 * compare three things: what the result reports (trashed_ids, and failed entries with id and
 * message), what actually reached the mover, and how many manifest entries remain.
 */
#include "local/trash_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "core/os_error.h"
#include "local/folder_approval.h"
#include "local/scan_command.h"
#include "local_test_support.h"
#include "platform/file_system.h"
#include "scripted_services.h"

namespace quillmere::local {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Each test gets its own AppState with a fresh manifest, picker and temporary tree. The members
// are shared by the helpers below and by the record mover.
class TrashFiles : public ::testing::Test {
 protected:
  // Chooses and scans `folder`; returns the scan's ids by file name.
  std::map<std::string, std::string> choose_and_scan(const fs::path& folder) {
    // Queues folder so that the choose_folder call right after it approves that folder. This step
    // is needed before scan_folder will accept the path.
    picker.queue(folder);
    EXPECT_TRUE(choose_folder(state, picker).ok());
    auto result = scan_folder(state, folder.string());
    EXPECT_TRUE(result.ok()) << result.error();
    std::map<std::string, std::string> ids;
    if (result) {
      // Keys drop the folder prefix plus one separator, so a scanned path r/sub/behind-link
      // becomes the key sub/behind-link. If the scan failed, the map stays empty and the EXPECTs
      // above have already recorded why.
      for (const auto& f : result->files) ids[f.path.substr(folder.string().size() + 1)] = f.id;
    }
    return ids;
  }

  std::size_t manifest_size() {
    // with runs the lambda while holding the manifest, and the result is dereferenced unchecked.
    // Only call this while the manifest is still usable, which holds in every test that uses it.
    return *state.scan_manifest->with([](ScanManifest& m) { return m.entries.size(); });
  }

  AppState state{new_scan_manifest()};
  testing::ScriptedFolderPicker picker;
  TempTree tree;
  std::vector<fs::path> moved;
  // Accepts every item and reports success, so moved lists exactly which paths reached the mover
  // and in what order.
  TrashMover record = [this](const TrashItem& item) -> core::Result<core::Unit> {
    moved.push_back(item.path);
    return core::Unit{};
  };
};

// Scans ten files, then changes nine of them in nine different ways and requests all nine plus the
// untouched dup2. Only dup2 may be moved. Each changed file must fail with its own message, and
// the failures must come back in request order.
TEST_F(TrashFiles, EveryChangeSinceTheScanFailsItsItemWithItsMessage) {
  tree.file("dup1", "same bytes");
  tree.file("dup2", "same bytes");
  tree.file("deleted", "1");
  tree.file("to-link", "22");
  tree.file("to-fifo", "333");
  tree.file("to-folder", "4444");
  tree.file("sub/behind-link", "55555");
  tree.file("Case.txt", "666666");
  tree.file("grew", "7777777");
  tree.file("touched", "88888888");
  // elsewhere is a sibling of the root, so the scan never walks it. Its behind-link has the same
  // name and size (5 bytes) as sub/behind-link, so a swapped-in link still resolves to a file of
  // matching size.
  const fs::path elsewhere = tree.dir("../elsewhere-" + tree.root().filename().string());
  tree.file("../elsewhere-" + tree.root().filename().string() + "/behind-link", "55555");
  const fs::path r = tree.root();
  auto ids = choose_and_scan(r);
  // Ten files: dup1, dup2, deleted, to-link, to-fifo, to-folder, sub/behind-link, Case.txt, grew
  // and touched.
  ASSERT_EQ(ids.size(), 10U);

  // name is the key into ids, change alters the tree after the scan, and message is the exact
  // failure text expected for that item.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string message;
  };
  const Case cases[] = {
      {"deleted", [&] { fs::remove(r / "deleted"); },
       "Unable to inspect the selected file: " + core::os_error_text(ENOENT)},
      {"to-link",
       [&] {
         fs::remove(r / "to-link");
         // The link targets another scanned regular file, so the refusal must come from the link
         // itself, not from a missing or changed target.
         fs::create_symlink(r / "grew", r / "to-link");
       },
       "Symbolic links and reparse points cannot be moved by Quillmere"},
      {"to-fifo",
       [&] {
         // A FIFO in the file's place is expected to get the link message, while a directory in
         // its place gets the regular-file message.
         fs::remove(r / "to-fifo");
         ::mkfifo((r / "to-fifo").c_str(), 0644);
       },
       "Symbolic links and reparse points cannot be moved by Quillmere"},
      {"to-folder",
       [&] {
         fs::remove(r / "to-folder");
         fs::create_directory(r / "to-folder");
       },
       "Only regular files can be moved to Trash"},
      {"sub/behind-link",
       [&] {
         fs::remove_all(r / "sub");
         // The path sub/behind-link still names a file of the scanned size, but now through a link
         // to a folder outside the root, so only the path check can catch it.
         fs::create_directory_symlink(elsewhere, r / "sub");
       },
       "The selected path changed since the scan"},
      // Names compare exactly: a case-only rename no longer finds the scanned name.
      {"Case.txt", [&] { fs::rename(r / "Case.txt", r / "case.txt"); },
       "Unable to inspect the selected file: " + core::os_error_text(ENOENT)},
      {"grew", [&] { tree.file("grew", "77777777"); }, "The file changed since it was scanned; scan the folder again"},
      {"touched", [&] { testing::set_modified(r / "touched", 1'000'000'000, 1); },
       "The file changed since it was scanned; scan the folder again"},
      {"dup1",
       [&] {
         // Rewrites dup1 with different bytes of the same length (10) and restores its exact old
         // modification time, down to nanoseconds. Size and time then match the scan, so only the
         // checksum can reveal the change.
         struct stat before {};
         ::stat((r / "dup1").c_str(), &before);
         tree.file("dup1", "SAME BYTES");
         testing::set_modified(r / "dup1", before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
       },
       "The file contents changed since the scan; scan again"},
  };
  std::vector<std::string> request;
  // All changes are applied before the single request, so every check runs against the changed
  // tree.
  for (const auto& c : cases) {
    c.change();
    request.push_back(ids.at(c.name));
  }
  // dup2 had the same scanned content as dup1, so its success shows that sharing content with
  // another requested item is not a reason to fail.
  request.push_back(ids.at("dup2"));

  auto result = trash_files(state, request, record);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->trashed_ids, std::vector<std::string>{ids.at("dup2")});
  EXPECT_EQ(moved, std::vector<fs::path>{r / "dup2"});
  ASSERT_EQ(result->failed.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(result->failed[i].id, ids.at(cases[i].name));
    EXPECT_EQ(result->failed[i].message, cases[i].message);
  }
  EXPECT_EQ(manifest_size(), 9U);  // only the moved file left the manifest
}

TEST_F(TrashFiles, WholeRequestRefusals) {
  // One id over the limit fails as a whole request before the manifest is consulted. No scan
  // exists yet, and still the size message, not the no-scan one, comes back.
  const std::vector<std::string> too_many(kMaxTrashRequest + 1, "x");
  EXPECT_EQ(trash_files(state, too_many, record).error(), "A single trash request is limited to 1000 files");
  // With no completed scan, even an empty request is an error. Contrast the empty request after a
  // scan in the next test.
  EXPECT_EQ(trash_files(state, {}, record).error(), "There is no active completed scan");

  tree.file("f", "1");
  auto ids = choose_and_scan(tree.root());
  picker.queue(tree.root());
  ASSERT_TRUE(choose_folder(state, picker).ok());  // the same folder again empties the manifest
  EXPECT_EQ(trash_files(state, {ids.at("f")}, record).error(), "There is no active completed scan");
  EXPECT_TRUE(moved.empty());
}

// A repeated id, an unknown id and an id from an earlier scan each fail on their own, while the
// valid first occurrence still moves.
TEST_F(TrashFiles, RepeatedUnknownAndStaleIdsFailOneByOne) {
  tree.file("f", "1");
  tree.file("g", "22");
  const auto older = choose_and_scan(tree.root());
  // Scanning again issues fresh ids, so the ids in older no longer belong to the active scan.
  const auto ids = choose_and_scan(tree.root());

  // Once a completed scan exists, an empty request succeeds with both lists empty.
  auto empty = trash_files(state, {}, record);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->trashed_ids.empty() && empty->failed.empty());

  // The first f moves and its second copy fails as a repeat. Failures keep request order, so
  // failed[0] is that repeat and failed[1] is nonsense.
  auto first = trash_files(state, {ids.at("f"), ids.at("f"), "nonsense", older.at("g")}, record);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->trashed_ids, std::vector<std::string>{ids.at("f")});
  ASSERT_EQ(first->failed.size(), 3U);
  EXPECT_EQ(first->failed[0].message, "The same scan item was selected more than once");
  EXPECT_EQ(first->failed[1].id, "nonsense");
  EXPECT_EQ(first->failed[1].message, "This item is not part of the active scan; scan the folder again");
  EXPECT_EQ(first->failed[2].message, "This item is not part of the active scan; scan the folder again");

  // A moved item leaves the manifest, so requesting it again reports it as not part of the active
  // scan.
  auto again = trash_files(state, {ids.at("f")}, record);
  EXPECT_EQ(again->failed.at(0).message, "This item is not part of the active scan; scan the folder again");

  // Exactly kMaxTrashRequest ids are allowed. All of them are g, so one moves and every other copy
  // fails as a repeat.
  const std::vector<std::string> thousand(kMaxTrashRequest, ids.at("g"));
  auto full = trash_files(state, thousand, record);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->trashed_ids.size(), 1U);
  EXPECT_EQ(full->failed.size(), kMaxTrashRequest - 1);
}

// A mover error fails the item but keeps its manifest entry, so the same id can be requested again
// later.
TEST_F(TrashFiles, AFailedMoveKeepsTheItemForALaterRequest) {
  tree.file("f", "1");
  tree.file("g", "22");
  const auto ids = choose_and_scan(tree.root());
  const TrashMover refuse = [](const TrashItem&) -> core::Result<core::Unit> { return core::fail("no trash here"); };
  auto refused = trash_files(state, {ids.at("f"), ids.at("g")}, refuse);
  ASSERT_TRUE(refused.ok());
  EXPECT_TRUE(refused->trashed_ids.empty());
  ASSERT_EQ(refused->failed.size(), 2U);
  // The mover's own error text follows a fixed prefix.
  EXPECT_EQ(refused->failed[0].message, "The operating system could not move this file to Trash: no trash here");
  EXPECT_EQ(manifest_size(), 2U);

  auto retried = trash_files(state, {ids.at("g"), ids.at("f")}, record);
  // The retry asked for g before f, and trashed_ids lists them in that order.
  EXPECT_EQ(retried->trashed_ids, (std::vector<std::string>{ids.at("g"), ids.at("f")}));
}

// An exception from the mover becomes a whole-request error. After that, the shared manifest
// refuses every later command: trash, scan and choose.
TEST_F(TrashFiles, AJobThatBreaksPoisonsTheManifestForEveryLocalCommand) {
  tree.file("f", "1");
  const auto ids = choose_and_scan(tree.root());
  const TrashMover broken = [](const TrashItem&) -> core::Result<core::Unit> { throw std::runtime_error("crashed"); };
  EXPECT_EQ(trash_files(state, {ids.at("f")}, broken).error(), "The trash operation could not finish: crashed");
  // record would succeed here, so this failure can only come from the manifest state.
  EXPECT_EQ(trash_files(state, {ids.at("f")}, record).error(), "The scan-manifest state is unavailable");
  EXPECT_EQ(scan_folder(state, tree.root().string()).error(), "The scan-manifest state is unavailable");
  picker.queue(tree.root());
  EXPECT_EQ(choose_folder(state, picker).error(), "The scan-manifest state is unavailable");
}

// Builds manifests by hand and passes them straight to trash_scan_items, to reach entries that a
// scan would never record.
TEST_F(TrashFiles, ManifestEntriesNoScanCouldMakeAreRefusedWithTheirMessages) {
  // A file outside the manifest's root is never reached, even though its path is canonical.
  const fs::path inside = tree.dir("root");
  const fs::path outside = tree.file("outside.txt", "hello");
  struct stat st {};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  ScanManifest manifest;
  manifest.root = inside;
  // The entry points at a real file with its real modification time and size 5 (hello). It has no
  // checksum, so only the root check can refuse it.
  manifest.entries.insert_or_assign(
      "outside", ManifestEntry{outside, std::nullopt, 5,
                               core::FileTime{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)}});
  // Files under /proc report size 0 but yield bytes, so the recomputed checksum fails.
  auto proc = platform::canonical_path("/proc/self");
  ASSERT_TRUE(proc.ok());
  ASSERT_EQ(::stat((*proc / "status").c_str(), &st), 0);
  ScanManifest proc_manifest;
  proc_manifest.root = *proc;
  proc_manifest.entries.insert_or_assign(
      "status", ManifestEntry{*proc / "status", std::string(64, '0'), 0,
                              core::FileTime{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)}});

  // The request ids are simply the manifest keys chosen above.
  auto refused = trash_scan_items({"outside"}, manifest, record);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->failed.at(0).message, "The selected path changed since the scan");
  auto unreadable = trash_scan_items({"status"}, proc_manifest, record);
  ASSERT_TRUE(unreadable.ok());
  EXPECT_EQ(unreadable->failed.at(0).message,
            "Unable to revalidate the scanned file: Checksum candidate changed while it was being read");
  EXPECT_TRUE(moved.empty());
}

// Uppercases the stored checksums after the scan. Both files must still move, so the comparison
// with the recomputed checksum has to ignore letter case.
TEST_F(TrashFiles, ChecksumComparisonIgnoresLetterCase) {
  tree.file("a", "same");
  tree.file("b", "same");
  const auto ids = choose_and_scan(tree.root());
  ASSERT_TRUE(state.scan_manifest
                  ->with([&](ScanManifest& m) {
                    for (const char* name : {"a", "b"}) {
                      // This assumes both ids are present and that each scanned entry carries a
                      // checksum, as the scan sets for these two files.
                      for (char& c : *m.entries.find(ids.at(name))->checksum)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    }
                  })
                  .ok());
  auto result = trash_files(state, {ids.at("a"), ids.at("b")}, record);
  EXPECT_EQ(result->trashed_ids.size(), 2U);
}

// Uses the real trash on a folder under /dev/shm, named by process id. The test expects that file
// system to offer no usable trash.
TEST_F(TrashFiles, AFileSystemWithoutAUsableTrashFailsTheItemAndKeepsTheFile) {
  struct stat shm {};
  if (::stat("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm";
  const fs::path folder = fs::path("/dev/shm") / ("quillmere-test-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  { std::ofstream(folder / "f.txt") << "x"; }
  const auto ids = choose_and_scan(folder);
  // No mover is passed, so whatever mover trash_files uses by default is the one that runs.
  auto result = trash_files(state, {ids.at("f.txt")});
  // Existence is checked before cleanup, so the folder is removed even if an assertion below stops
  // the test.
  const bool still_there = fs::exists(folder / "f.txt");
  fs::remove_all(folder);
  ASSERT_TRUE(result.ok());
  // If this /dev/shm did accept the move, the message says so instead of leaving an unexplained
  // count mismatch.
  ASSERT_EQ(result->failed.size(), 1U) << "this /dev/shm accepted a trash";
  EXPECT_TRUE(result->failed[0].message.starts_with("The operating system could not move this file to Trash: "))
      << result->failed[0].message;
  EXPECT_TRUE(still_there);
  EXPECT_EQ(manifest_size(), 1U);
}

}  // namespace
}  // namespace quillmere::local

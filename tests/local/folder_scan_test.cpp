/*
 * Tests scan_folder_blocking, which walks a root and returns the files it may offer, sorted by
 * path bytes, with counts of folders and entries seen and skipped. Links, special files,
 * dot-names, node_modules in any letter case, non-UTF-8 names and folders below depth 64 are
 * skipped, some of them with warnings of which only the first kMaxKeptWarnings are kept. Caps on
 * files and entries set truncated only while work is still waiting. Files that share a non-zero
 * size are hashed, within a per-file size limit and a whole-scan budget. serialize_scan_result
 * turns the result into strict JSON written into a buffer of exactly its length.
 */
#include "local/folder_scan.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>

#include "core/json_reader.h"
#include "local_test_support.h"

namespace quillmere::local {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// Returns the first file with this name, or null when there is none.
const ScanFile* find_file(const ScanResult& result, std::string_view name) {
  for (const auto& f : result.files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Binding an AF_UNIX socket creates a socket file at the path, and the file stays after close.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed first, so a shorter path leaves room for the terminating zero that
  // sun_path needs.
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(ScanFolderBlocking, RecordsFilesAndSkipsWhatMustNeverBeOffered) {
  TempTree tree;
  tree.file("Report.PDF", "12345");
  tree.file("archive.tar.gz", "12345");
  tree.file("notes.", "");
  tree.file("README", "");
  tree.file(".env", "secret");
  tree.file("docs/Windows/inner.txt", "");  // only folders directly in a volume root are system folders
  tree.file("docs/node_modules/pkg/index.js", "");
  tree.file("Node_Modules/x.js", "");
  tree.file(".git/config", "");
  // The link, the folder link, the FIFO and the socket are all counted as skipped, never as files.
  fs::create_symlink(tree.root() / "README", tree.root() / "link");
  fs::create_directory_symlink(tree.root() / "docs", tree.root() / "dirlink");
  ASSERT_EQ(::mkfifo((tree.root() / "fifo").c_str(), 0644), 0);  // never opened, so the scan cannot block
  make_socket(tree.root() / "sock");

  const ScanResult r = scan_folder_blocking(tree.root());
  EXPECT_EQ(r.root, tree.root().string());
  std::vector<std::string> names;
  for (const auto& f : r.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"README", "Report.PDF", "archive.tar.gz", "inner.txt", "notes."}));
  // root: 12 entries; docs: 2; docs/Windows: 1.
  EXPECT_EQ(r.scanned_directories, 3U);
  EXPECT_EQ(r.scanned_entries, 15U);
  EXPECT_EQ(r.skipped_entries, 8U);  // .env .git link dirlink fifo sock Node_Modules docs/node_modules
  // Only Report.PDF and archive.tar.gz have bytes among the kept files (5 + 5); the six bytes of
  // .env are not counted because it was skipped.
  EXPECT_EQ(r.total_size_bytes, 10U);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.warning_count, 0U);

  struct Case {
    const char* name;
    std::optional<std::string> extension;
  };
  // The extension is what follows the last dot, lower-cased: "archive.tar.gz" gives "gz", a
  // trailing dot gives an empty string and no dot gives none.
  const Case cases[] = {{"Report.PDF", "pdf"}, {"archive.tar.gz", "gz"}, {"notes.", ""}, {"README", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanFile* f = find_file(r, c.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->extension, c.extension);
    EXPECT_EQ(f->path, (tree.root() / c.name).string());
    EXPECT_EQ(f->os_path(), tree.root() / c.name);
  }
  // The version-4 UUID text form: the 4 and the [89ab] fix the version and variant digits.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  for (const auto& f : r.files) {
    EXPECT_TRUE(std::regex_match(f.id, uuid)) << f.id;
    ids.insert(f.id);
  }
  EXPECT_EQ(ids.size(), r.files.size());
  // A second scan of the same tree gives new ids.
  EXPECT_NE(scan_folder_blocking(tree.root()).files.front().id, r.files.front().id);  // fresh every scan
}

TEST(ScanFolderBlocking, LowerCasesExtensionsWithTheFullUnicodeMapping) {
  TempTree tree;
  tree.file("Straße.ÄÖÜ", "");
  tree.file("x.ΣΑΣ", "");
  const ScanResult r = scan_folder_blocking(tree.root());
  // Context-sensitive lower-casing turns the last Σ into ς, which a letter-by-letter mapping would
  // render as σ.
  EXPECT_EQ(find_file(r, "Straße.ÄÖÜ")->extension, "äöü");
  EXPECT_EQ(find_file(r, "x.ΣΑΣ")->extension, "σας");
}

TEST(ScanFolderBlocking, SortsPathsByTheirBytes) {
  TempTree tree;
  tree.file("a b/x", "");
  tree.file("a/x", "");
  tree.file("a/Z.txt", "");
  tree.file("a/b.txt", "");
  tree.file("a/é", "");
  const ScanResult r = scan_folder_blocking(tree.root());
  std::vector<std::string> relative;
  for (const auto& f : r.files) relative.push_back(f.path.substr(tree.root().string().size() + 1));
  // Byte order: a space (0x20) sorts before '/' (0x2F), so "a b/x" comes first; 'Z' comes before
  // 'b'; and é, whose first byte is above 0x7F, comes after 'x'.
  EXPECT_EQ(relative, (std::vector<std::string>{"a b/x", "a/Z.txt", "a/b.txt", "a/x", "a/é"}));
}

TEST(ScanFolderBlocking, ConvertsTimesAndKeepsTheRawLastWriteTime) {
  TempTree tree;
  struct Case {
    const char* name;
    std::int64_t seconds;
    long nanoseconds;
    std::optional<std::uint64_t> ms;
  };
  // Times before the epoch give no milliseconds: -1 s plus 999,999,999 ns is still 1 ns before 0.
  // 123,999,999 ns truncates to 123 ms, not 124.
  const Case cases[] = {
      {"in 1969", -1, 999'999'999, std::nullopt},
      {"long before", -86'400 * 365, 0, std::nullopt},
      {"the epoch", 0, 0, 0U},
      {"sub-millisecond dropped", 1'700'000'000, 123'999'999, 1'700'000'000'123U},
  };
  for (const auto& c : cases) testing::set_modified(tree.file(c.name, ""), c.seconds, c.nanoseconds);
  const ScanResult r = scan_folder_blocking(tree.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanFile* f = find_file(r, c.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->modified_ms, c.ms);
    // modified_time keeps the raw seconds and nanoseconds even when modified_ms is empty.
    EXPECT_EQ(f->modified_time, (core::FileTime{c.seconds, static_cast<std::uint32_t>(c.nanoseconds)}));
    EXPECT_TRUE(f->accessed_ms.has_value());
  }
}

TEST(ScanFolderBlocking, NonUtf8NamesAreSkippedWithWarningsAndOnlyTheFirstHundredAreKept) {
  TempTree tree;
  // Each name ends in the byte 0xFF, so none of the 150 is UTF-8.
  for (int i = 0; i < 150; ++i) tree.file("bad" + std::to_string(i) + "\xff", "");
  tree.file("good.txt", "");
  const ScanResult r = scan_folder_blocking(tree.root());
  ASSERT_EQ(r.files.size(), 1U);
  EXPECT_EQ(r.skipped_entries, 150U);
  EXPECT_EQ(r.warning_count, 150U);
  EXPECT_TRUE(r.warnings_truncated);
  // All 150 are counted in warning_count, but only kMaxKeptWarnings are kept, and
  // warnings_truncated records the drop.
  ASSERT_EQ(r.warnings.size(), kMaxKeptWarnings);
  EXPECT_EQ(r.warnings[0].message, "Skipped a file whose path cannot be represented safely");
  EXPECT_TRUE(r.warnings[0].path.ends_with("\xEF\xBF\xBD")) << r.warnings[0].path;
}

TEST(ScanFolderBlocking, EmptyAndUnlistableRoots) {
  TempTree tree;
  const ScanResult empty = scan_folder_blocking(tree.root());
  EXPECT_EQ(empty.scanned_directories, 1U);
  EXPECT_EQ(empty.scanned_entries, 0U);
  EXPECT_TRUE(empty.files.empty());

  // A root that cannot be listed yields one warning at its own path, no counted folders, and no
  // truncation.
  const ScanResult gone = scan_folder_blocking(tree.root() / "gone");
  EXPECT_EQ(gone.scanned_directories, 0U);
  EXPECT_FALSE(gone.truncated);
  ASSERT_EQ(gone.warnings.size(), 1U);
  EXPECT_EQ(gone.warnings[0].path, (tree.root() / "gone").string());
  EXPECT_EQ(gone.warnings[0].message, "No such file or directory (os error 2)");
}

TEST(ScanFolderBlocking, UnreadableFolderBecomesAWarning) {
  // The superuser can list a folder with mode 0, so the failure could not be produced.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempTree tree;
  tree.file("locked/secret.txt", "");
  tree.file("open.txt", "");
  ::chmod((tree.root() / "locked").c_str(), 0);
  const ScanResult r = scan_folder_blocking(tree.root());
  ::chmod((tree.root() / "locked").c_str(), 0755);
  ASSERT_EQ(r.files.size(), 1U);
  ASSERT_EQ(r.warnings.size(), 1U);
  EXPECT_EQ(r.warnings[0].message, "Permission denied (os error 13)");
}

TEST(ScanFolderBlocking, ListsDepth64AndRefusesDepth65) {
  TempTree tree;
  fs::path deep = tree.root();
  // Sixty-four nested "d" folders put deep at depth 64, where at64.txt is listed; e1 and e2 sit at
  // depth 65, and each is skipped with its own warning.
  for (int depth = 1; depth <= 64; ++depth) deep /= "d";
  fs::create_directories(deep / "e1");
  fs::create_directories(deep / "e2");
  tree.file((deep / "at64.txt").string().substr(tree.root().string().size() + 1), "");
  const ScanResult r = scan_folder_blocking(tree.root());
  ASSERT_EQ(r.files.size(), 1U);
  EXPECT_EQ(r.files[0].name, "at64.txt");
  EXPECT_EQ(r.scanned_directories, 65U);  // the root and depths 1..64
  EXPECT_EQ(r.skipped_entries, 2U);
  ASSERT_EQ(r.warnings.size(), 2U);
  EXPECT_EQ(r.warnings[0].message, "Maximum directory depth (64) reached");
  // The warning names the folder that was not entered, so its parent is deep.
  EXPECT_EQ(fs::path(r.warnings[0].path).parent_path(), deep);
}

TEST(ScanFolderBlocking, FileLimitTruncatesOnlyWhenMoreWorkIsWaiting) {
  TempTree tree;
  const fs::path folder = tree.dir("many");
  // Exactly kMaxScanFiles files: the limit is reached with no entry left, so the result is not
  // truncated.
  testing::make_empty_files(folder, "f", kMaxScanFiles);
  const ScanResult exact = scan_folder_blocking(folder);
  EXPECT_EQ(exact.files.size(), kMaxScanFiles);
  EXPECT_FALSE(exact.truncated);

  // With one more file, the limit is reached while an entry is still unread; that entry counts as
  // scanned but is not kept.
  tree.file("many/zz-extra", "");
  const ScanResult one_more = scan_folder_blocking(folder);
  EXPECT_EQ(one_more.files.size(), kMaxScanFiles);
  EXPECT_TRUE(one_more.truncated);
  EXPECT_EQ(one_more.scanned_entries, kMaxScanFiles + 1);  // the entry that met the limit is counted
  fs::remove(folder / "zz-extra");

  // A subfolder still queued when the limit is reached also sets truncated, and it is never
  // listed.
  tree.dir("many/waiting");
  const ScanResult waiting = scan_folder_blocking(folder);
  EXPECT_EQ(waiting.files.size(), kMaxScanFiles);
  EXPECT_TRUE(waiting.truncated);
  EXPECT_EQ(waiting.scanned_directories, 1U);  // the waiting folder is not listed
}

TEST(ScanFolderBlocking, EntryLimitStopsAtThe250001stEntry) {
  TempTree tree;
  // Every name starts with a dot, so each entry is skipped. The scan stops after kMaxScanEntries
  // entries with one left unread, which sets truncated without any warning.
  testing::make_empty_files(tree.root(), ".hidden", kMaxScanEntries + 1);
  const ScanResult r = scan_folder_blocking(tree.root());
  EXPECT_EQ(r.scanned_entries, kMaxScanEntries);
  EXPECT_EQ(r.skipped_entries, kMaxScanEntries);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.warning_count, 0U);
}

TEST(ScanFolderBlocking, ChecksumsOnlyNonEmptyFilesThatShareASize) {
  TempTree tree;
  // The empty files and "alone", whose eight-byte size is unique, are not hashed; hello and world
  // share a size of 5 and both are hashed.
  tree.file("empty1", "");
  tree.file("empty2", "");
  tree.file("alone", "12345678");
  tree.file("pair1", "hello");
  tree.file("pair2", "world");
  const ScanResult r = scan_folder_blocking(tree.root());
  for (const char* name : {"empty1", "empty2", "alone"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(find_file(r, name)->checksum.has_value());
  }
  EXPECT_EQ(find_file(r, "pair1")->checksum, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  EXPECT_EQ(find_file(r, "pair2")->checksum, "486ea46224d1bb4fb680f34f7c9ad96a8f24ec88be73ea8e5a6c65260e9cb8a7");
  EXPECT_EQ(r.warning_count, 0U);
}

TEST(ScanFolderBlocking, GroupsOverThePerFileLimitAreNotHashed) {
  TempTree tree;
  for (int i = 0; i < 3; ++i)
    testing::make_sparse(tree.root() / ("big" + std::to_string(i)), kMaxChecksumFileBytes + 1);
  const ScanResult r = scan_folder_blocking(tree.root());
  ASSERT_EQ(r.warnings.size(), 1U);
  EXPECT_EQ(r.warnings[0].path, (tree.root() / "big0").string());
  EXPECT_EQ(r.warnings[0].message, "Skipped checksums for 3 same-size files larger than the 2 GiB per-file limit");
  for (const auto& f : r.files) EXPECT_FALSE(f.checksum.has_value());
}

TEST(ScanFolderBlocking, ChecksumBudgetSkipsAGroupThatWouldPassItAndTriesLaterOnes) {
  // 512 MiB x 8 (4 GiB) is hashed; 1 GiB x 5 would make 9 GiB and is skipped; 2 GiB x 2 makes
  // exactly 8 GiB and is hashed. Sparse files keep this fast.
  TempTree tree;
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // std::map keeps the prefixes in the order a, b, c; the warning at b0 and the later hashing of c
  // show the budget being checked group by group.
  const std::map<std::string, std::pair<std::uint64_t, int>> groups = {
      {"a", {512 * kMiB, 8}}, {"b", {1024 * kMiB, 5}}, {"c", {2048 * kMiB, 2}}};
  for (const auto& [prefix, group] : groups) {
    for (int i = 0; i < group.second; ++i)
      testing::make_sparse(tree.root() / (prefix + std::to_string(i)), group.first);
  }
  const ScanResult r = scan_folder_blocking(tree.root());
  ASSERT_EQ(r.warnings.size(), 1U);
  EXPECT_EQ(r.warnings[0].path, (tree.root() / "b0").string());
  EXPECT_EQ(r.warnings[0].message, "Skipped this same-size group because the scan checksum budget was reached");
  for (const auto& f : r.files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.checksum.has_value(), f.name[0] != 'b');
  }
  // Sparse files read back as zeros, so files of one size in group a have equal digests.
  EXPECT_EQ(find_file(r, "a0")->checksum, find_file(r, "a7")->checksum);
}

TEST(ScanFolderBlocking, TheReplyIsWrittenIntoABufferOfExactlyItsSize) {
  TempTree tree;
  // The names hold characters that JSON must escape: a quote, a backslash, a tab and the control
  // byte 0x07. All six files are four bytes long, so they form one group that is hashed.
  for (const char* name : {"quote\"d", "back\\slash", "tab\there", "bell\x07", "é.TXT", "plain"}) {
    tree.file(std::string("sub/") + name, "same");
  }
  tree.file("odd\x1f/x.bin", "12345");
  const std::string json = serialize_scan_result(scan_folder_blocking(tree.root()));
  // Equal size and capacity show the serializer reserved the exact length before writing.
  EXPECT_EQ(json.size(), json.capacity());
  auto parsed = core::parse_json_strict(json);
  ASSERT_TRUE(parsed.ok()) << json;
  EXPECT_EQ((*parsed)["files"].size(), 7U);
  // By bytes, "odd…" sorts before "sub/…", and within sub the order is back, bell, plain, quote,
  // tab, é. That puts tab at index 5 and é.TXT at index 6, whose extension is "txt".
  EXPECT_EQ((*parsed)["files"][0]["path"], (tree.root() / "odd\x1f" / "x.bin").string());
  EXPECT_EQ((*parsed)["files"][5]["path"], (tree.root() / "sub" / "tab\there").string());
  EXPECT_EQ((*parsed)["files"][6]["extension"], "txt");
}

}  // namespace
}  // namespace quillmere::local

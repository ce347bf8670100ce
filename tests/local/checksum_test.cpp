/*
 * Tests hash_checksum_candidate, which takes a path, the approved root and the size a scan
 * recorded, and returns a hex digest of the file's bytes. Three known inputs are hashed, one of
 * them exactly one read long and one spanning many reads. Then each way a candidate can be refused
 * is checked for its own message: gone, turned into a link or special file, resolved outside the
 * root, a size that no longer matches, and a read total that differs from the size reported.
 */
#include "local/checksum.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/os_error.h"
#include "local_test_support.h"
#include "platform/file_system.h"

namespace quillmere::local {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(HashChecksumCandidate, GivesTheStandardDigestAcrossManyReads) {
  TempTree tree;
  struct Case {
    const char* name;
    std::string content;
    const char* digest;
  };
  // "one read exactly" is kChecksumReadBytes long, so the content fills exactly one read buffer;
  // the million-byte case needs many reads.
  const Case cases[] = {
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"one read exactly", std::string(kChecksumReadBytes, 'a'),
       "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
      {"a million a", std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tree.file(c.name, c.content);
    // The real content size is passed as the scanned size, so only the content decides the digest.
    auto digest = hash_checksum_candidate(file, tree.root(), c.content.size());
    ASSERT_TRUE(digest.ok()) << digest.error();
    EXPECT_EQ(*digest, c.digest);
  }
}

TEST(HashChecksumCandidate, EachFailedCheckHasItsMessage) {
  TempTree tree;
  const fs::path inside = tree.dir("inside");
  const fs::path elsewhere = tree.dir("elsewhere");
  tree.file("elsewhere/f.txt", "hello");
  tree.file("inside/f.txt", "hello");
  // inside/moved looks like a folder under the root but resolves into elsewhere.
  fs::create_directory_symlink(elsewhere, inside / "moved");  // a folder replaced by a link to outside
  fs::create_symlink(inside / "f.txt", inside / "link.txt");
  // The case name says the FIFO is never opened: opening a FIFO that has no writer would block the
  // test.
  ASSERT_EQ(::mkfifo((inside / "fifo").c_str(), 0644), 0);
  fs::create_directory(inside / "sub");

  struct Case {
    const char* name;
    fs::path path;
    std::uint64_t size;
    std::string message;
  };
  // The size-mismatch cases pass 4 for the five-byte file and 4096 for a folder; both get the
  // "changed after it was scanned" message.
  const Case cases[] = {
      {"deleted", inside / "gone.txt", 5, "Unable to inspect checksum candidate: " + core::os_error_text(ENOENT)},
      {"symbolic link", inside / "link.txt", 5, "Checksum candidate changed into a symbolic link or reparse point"},
      {"FIFO, never opened", inside / "fifo", 0, "Checksum candidate changed into a symbolic link or reparse point"},
      {"parent replaced by a link to elsewhere", inside / "moved" / "f.txt", 5,
       "Checksum candidate resolved outside the approved folder"},
      {"the root itself", inside, 0, "Checksum candidate resolved outside the approved folder"},
      {"grew since the scan", inside / "f.txt", 4, "Checksum candidate changed after it was scanned"},
      {"a folder", inside / "sub", 4096, "Checksum candidate changed after it was scanned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto digest = hash_checksum_candidate(c.path, inside, c.size);
    ASSERT_FALSE(digest.ok());
    EXPECT_EQ(digest.error(), c.message);
  }
}

TEST(HashChecksumCandidate, AFileWhoseLengthDiffersFromItsReportedSizeIsRefusedAfterReading) {
  // Files under /proc report size 0 but yield bytes: the read total catches the difference.
  auto root = platform::canonical_path("/proc/self");
  ASSERT_TRUE(root.ok());
  // /proc/self is the root, so status lies inside it. The 0 stands for the size that such a file
  // reports.
  auto digest = hash_checksum_candidate(*root / "status", *root, 0);
  ASSERT_FALSE(digest.ok());
  EXPECT_EQ(digest.error(), "Checksum candidate changed while it was being read");
}

}  // namespace
}  // namespace quillmere::local

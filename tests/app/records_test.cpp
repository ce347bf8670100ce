/*
 * Pins the exact JSON text produced by the local record serializers. This covers key order and
 * camelCase names, null for absent optional members, string escaping, full 64-bit sizes, and the
 * shapes of scan and trash results.
 */
#include "local/records.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmere::local {
namespace {

TEST(LocalRecords, ScanFileWritesEveryMemberInOrderWithNulls) {
  ScanFile file;
  file.id = "0b0e3a8e-2f5c-4d7e-9a41-6f0d7c1e2b3a";
  file.path = "/home/ana/Downloads/Report \"final\".TAR.GZ";
  file.name = "Report \"final\".TAR.GZ";
  file.extension = "gz";
  // The largest uint64 must appear as all twenty digits, 18446744073709551615, with no rounding.
  file.size_bytes = std::numeric_limits<std::uint64_t>::max();
  file.modified_ms = 0;
  EXPECT_EQ(serialize_scan_file(file),
            R"({"id":"0b0e3a8e-2f5c-4d7e-9a41-6f0d7c1e2b3a","path":"/home/ana/Downloads/Report \"final\".TAR.GZ",)"
            R"("name":"Report \"final\".TAR.GZ","extension":"gz","sizeBytes":18446744073709551615,"modifiedMs":0,)"
            R"("createdMs":null,"accessedMs":null,"checksum":null,"checksumAlgorithm":null})");

  // Clearing extension writes null. Here the algorithm written is sha256 even though only checksum
  // was set.
  file.extension = std::nullopt;
  file.checksum = std::string(64, 'a');
  const std::string json = serialize_scan_file(file);
  EXPECT_NE(json.find(R"("extension":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("checksum":")" + std::string(64, 'a') + R"(","checksumAlgorithm":"sha256"})"),
            std::string::npos);
}

TEST(LocalRecords, EmptyScanResultKeepsItsRoot) {
  ScanResult result;
  // The C++ literal holds a real tab, and the raw-string expectation holds backslash-t, so the tab
  // must come out escaped.
  result.root = "/home/ana/Tab\there";
  EXPECT_EQ(serialize_scan_result(result),
            R"({"root":"/home/ana/Tab\there","files":[],"totalSizeBytes":0,"scannedDirectories":0,)"
            R"("scannedEntries":0,"skippedEntries":0,"truncated":false,"warningCount":0,)"
            R"("warningsTruncated":false,"warnings":[]})");
}

TEST(LocalRecords, WarningsAndTrashResults) {
  ScanResult result;
  result.root = "/r";
  result.warning_count = 250;
  result.warnings_truncated = true;
  // Non-ASCII UTF-8 bytes in a warning path pass through unescaped.
  result.warnings.push_back({"/r/\xef\xbf\xbd", "Unable to read folder: Permission denied (os error 13)"});
  EXPECT_NE(serialize_scan_result(result).find(
                R"("warningCount":250,"warningsTruncated":true,"warnings":[{"path":"/r/)"
                "\xef\xbf\xbd"
                R"j(","message":"Unable to read folder: Permission denied (os error 13)"}]})j"),
            std::string::npos);
  // The first brace group is the trashed ids and the second is the failed id and message pairs.
  // The newline in "y\n" comes out as an escape.
  EXPECT_EQ(serialize_trash_result({{}, {{"x", "gone"}, {"y\n", "also"}}}),
            R"({"trashedIds":[],"failed":[{"id":"x","message":"gone"},{"id":"y\n","message":"also"}]})");
  EXPECT_EQ(serialize_trash_result({{"a", "b"}, {}}), R"({"trashedIds":["a","b"],"failed":[]})");
}

}  // namespace
}  // namespace quillmere::local

/*
 * Checks how raw Drive file metadata becomes scan records. validate_drive_file enforces required
 * members and size rules, and assigns random 36-character ids and parent keys through a
 * DriveParentMap that callers share across files. pick_drive_checksum chooses and normalises a
 * hash, and deserialize_drive_file_list_response reads list pages strictly in either object or
 * array form. The two serializers write scan results and connection status. A rejection comes back
 * as the error text of the returned result and is compared against the fixed warnings below.
 */
#include "drive/drive_records.h"

#include <gtest/gtest.h>

#include "drive/status_records.h"

namespace quillmere::drive {
namespace {

// Expected rejection texts, compared verbatim, so any change to the validator's wording must be
// mirrored here.
constexpr const char* kSafety = "Skipped one Drive item because Google did not return required safety metadata.";
constexpr const char* kNoSize = "Skipped one uploaded Drive file because Google did not return its file size.";
constexpr const char* kBadSize = "Skipped one Drive item because Google returned an invalid file size.";

// Builds a file that passes validation with every required member set, so each case can remove or
// alter exactly one member and a failure points at that change alone.
DriveFileMetadata complete_file() {
  DriveFileMetadata file;
  file.id = "f1";
  file.name = "report.pdf";
  file.mime_type = "application/pdf";
  file.size = "10";
  file.modified_time = "2024-03-01T10:00:00.000Z";
  file.version = "7";
  return file;
}

// The accepted size form is an optional single plus sign followed by decimal digits. Values that
// fit in 64 bits but exceed kMaxDriveSizeBytes are clamped rather than rejected. The serializer
// test writes that limit as 9007199254740991, that is 2^53 - 1, so 2^53 and 2^64 - 1 both map to
// it, while 2^64 overflows and is rejected.
TEST(DriveRecords, SizeRules) {
  struct Case {
    const char* name;
    std::optional<std::string> size;
    std::string mime;
    std::optional<std::uint64_t> bytes;  // nullopt: rejected with `warning`
    // Empty for accepted rows; otherwise it holds the error text expected when bytes is nullopt.
    const char* warning = "";
  };
  // A missing size becomes zero only for types starting with the case-sensitive prefix
  // application/vnd.google-apps., and shortcuts count. Any other type is refused with kNoSize,
  // including one that differs only in case. An empty type that has a size is accepted.
  const Case cases[] = {
      {"plus sign", "+12", "application/pdf", 12},
      {"leading zeros", "0012", "application/pdf", 12},
      {"zero", "0", "application/pdf", 0},
      {"empty", "", "application/pdf", std::nullopt, kBadSize},
      {"lone plus", "+", "application/pdf", std::nullopt, kBadSize},
      {"minus", "-5", "application/pdf", std::nullopt, kBadSize},
      {"fraction", "1.5", "application/pdf", std::nullopt, kBadSize},
      {"space before", " 7", "application/pdf", std::nullopt, kBadSize},
      {"two plus signs", "++7", "application/pdf", std::nullopt, kBadSize},
      {"2^64", "18446744073709551616", "application/pdf", std::nullopt, kBadSize},
      {"2^64 - 1", "18446744073709551615", "application/pdf", kMaxDriveSizeBytes},
      {"2^53 - 1", "9007199254740991", "application/pdf", kMaxDriveSizeBytes},
      {"2^53", "9007199254740992", "application/pdf", kMaxDriveSizeBytes},
      {"Google document without size", std::nullopt, "application/vnd.google-apps.document", 0},
      {"shortcut without size", std::nullopt, "application/vnd.google-apps.shortcut", 0},
      {"Google document with size", "42", "application/vnd.google-apps.document", 42},
      {"upload without size", std::nullopt, "application/pdf", std::nullopt, kNoSize},
      {"prefix in other case", std::nullopt, "application/VND.google-apps.document", std::nullopt, kNoSize},
      {"empty type with size", "5", "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveFileMetadata file = complete_file();
    // Only size and mime_type are overwritten, so each row varies just these two members of an
    // otherwise valid file.
    file.size = c.size;
    file.mime_type = c.mime;
    // A fresh map per row keeps parent keys from earlier rows out of the result.
    DriveParentMap parents;
    auto validated = validate_drive_file(file, parents);
    if (c.bytes) {
      ASSERT_TRUE(validated.ok()) << validated.error();
      EXPECT_EQ(validated->file.size_bytes, *c.bytes);
      // The type is kept exactly as given, even when its case differs from the known prefix.
      EXPECT_EQ(validated->file.mime_type, c.mime);
    } else {
      ASSERT_FALSE(validated.ok());
      EXPECT_EQ(validated.error(), c.warning);
    }
  }
}

// Missing or empty id, name and version are refused with the safety warning, and so is a missing
// type. An empty modified time is still accepted, so only its presence is required.
TEST(DriveRecords, RequiredMetadata) {
  struct Case {
    const char* name;
    // A captureless lambda converts to this plain function pointer, which lets the table stay a
    // const array.
    void (*change)(DriveFileMetadata&);
    bool accepted;
  };
  const Case cases[] = {
      {"no id", [](DriveFileMetadata& f) { f.id.reset(); }, false},
      {"empty id", [](DriveFileMetadata& f) { f.id = ""; }, false},
      {"no name", [](DriveFileMetadata& f) { f.name.reset(); }, false},
      {"empty name", [](DriveFileMetadata& f) { f.name = ""; }, false},
      {"no type", [](DriveFileMetadata& f) { f.mime_type.reset(); }, false},
      {"no modified time", [](DriveFileMetadata& f) { f.modified_time.reset(); }, false},
      {"no version", [](DriveFileMetadata& f) { f.version.reset(); }, false},
      {"empty version", [](DriveFileMetadata& f) { f.version = ""; }, false},
      {"empty modified time", [](DriveFileMetadata& f) { f.modified_time = ""; }, true},
      {"optional members missing", [](DriveFileMetadata&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveFileMetadata file = complete_file();
    c.change(file);
    DriveParentMap parents;
    auto validated = validate_drive_file(file, parents);
    EXPECT_EQ(validated.ok(), c.accepted);
    // The message is compared only when a rejection was both expected and received, so an
    // unexpected acceptance is reported by the line above alone.
    if (!c.accepted && !validated.ok()) {
      EXPECT_EQ(validated.error(), kSafety);
    }
  }
}

// An accepted file gets a new 36-character id with '4' at index 14, the version digit of a random
// UUID. Its index entry keeps the Drive id, version and resource key needed to find the file
// again.
TEST(DriveRecords, AcceptedFileAndIndexEntry) {
  DriveFileMetadata file = complete_file();
  file.resource_key = "rk";
  file.web_view_link = "https://drive.example/f1";
  file.capabilities = DriveCapabilities{true};
  DriveParentMap parents;
  auto validated = validate_drive_file(file, parents);
  ASSERT_TRUE(validated.ok());
  EXPECT_EQ(validated->file.id.size(), 36U);
  EXPECT_EQ(validated->file.id[14], '4');
  EXPECT_EQ(validated->index_entry.file_id, "f1");
  EXPECT_EQ(validated->index_entry.version, "7");
  EXPECT_EQ(validated->index_entry.resource_key, "rk");
  EXPECT_TRUE(validated->file.can_trash);
  // With no parents, the parent id is built from the file's own new id.
  EXPECT_EQ(validated->file.parent_id, "unparented-" + validated->file.id);

  // An absent capabilities record and one with canTrash false both give can_trash false; only an
  // explicit true enables trashing.
  for (const auto& capabilities : {std::optional<DriveCapabilities>(), std::optional(DriveCapabilities{false})}) {
    file.capabilities = capabilities;
    EXPECT_FALSE(validate_drive_file(file, parents)->file.can_trash);
  }
}

// The shared map is keyed by the drive id (my-drive when absent), a colon and the first parent
// only. So {"a"} and {"a","b"} give the same key and id, while d1 and an empty drive id give
// "d1:a" and ":a", both distinct from "my-drive:a". Unparented files are never added, which is why
// three entries remain after six calls and each unparented id differs.
TEST(DriveRecords, ParentKeys) {
  DriveParentMap parents;
  const auto parent_of = [&](std::optional<std::string> drive_id, std::vector<std::string> folders) {
    DriveFileMetadata file = complete_file();
    file.drive_id = std::move(drive_id);
    file.parents = std::move(folders);
    return *validate_drive_file(file, parents)->file.parent_id;
  };
  const std::string a1 = parent_of(std::nullopt, {"a"});
  const std::string a2 = parent_of(std::nullopt, {"a", "b"});
  const std::string a_shared = parent_of("d1", {"a"});
  const std::string a_empty_drive = parent_of("", {"a"});
  const std::string unparented1 = parent_of(std::nullopt, {});
  const std::string unparented2 = parent_of(std::nullopt, {});
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, a_shared);
  EXPECT_NE(a1, a_empty_drive);
  EXPECT_EQ(a1.size(), 36U);
  EXPECT_TRUE(unparented1.starts_with("unparented-"));
  EXPECT_NE(unparented1, unparented2);
  EXPECT_EQ(parents.size(), 3U);
  EXPECT_EQ(parents.at("my-drive:a"), a1);
  EXPECT_EQ(parents.at("d1:a"), a_shared);
  EXPECT_EQ(parents.at(":a"), a_empty_drive);
}

// An md5 must be exactly 32 hex digits and a sha1 exactly 40, and either is lower-cased. A valid
// md5 wins. A 31-digit or non-hex md5 falls back to sha1, and with nothing valid no choice is
// returned.
TEST(DriveRecords, ChecksumChoice) {
  const std::string md5_upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::string sha1 = "0123456789abcdef0123456789ABCDEF01234567";
  struct Case {
    const char* name;
    std::optional<std::string> md5;
    std::optional<std::string> sha1;
    std::optional<std::string> checksum;
    const char* algorithm;
  };
  const Case cases[] = {
      {"md5 lower-cased", md5_upper, std::nullopt, "0123456789abcdef0123456789abcdef", "md5"},
      {"md5 wins over sha1", md5_upper, sha1, "0123456789abcdef0123456789abcdef", "md5"},
      {"short md5 falls back to sha1", md5_upper.substr(1), sha1, "0123456789abcdef0123456789abcdef01234567", "sha1"},
      {"md5 with a non-hex digit", "g123456789abcdef0123456789abcdef", std::nullopt, std::nullopt, ""},
      {"sha1 of 41 digits", std::nullopt, sha1 + "0", std::nullopt, ""},
      {"neither", std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picked = pick_drive_checksum(c.md5, c.sha1);
    ASSERT_EQ(picked.has_value(), c.checksum.has_value());
    if (picked) {
      EXPECT_EQ(picked->checksum, *c.checksum);
      EXPECT_EQ(picked->algorithm, c.algorithm);
    }
  }
}

// The reader tolerates unknown members, trailing white space, and null for the token or any file
// member. It refuses wrong types, null files, null incompleteSearch or canTrash, repeated members
// and a second document. It also takes a top-level array of two or three elements (files, token,
// incomplete flag), with each file as an array of exactly 15 positions.
TEST(DriveRecords, PageReaderStrictness) {
  struct Case {
    const char* name;
    const char* body;
    bool readable;
  };
  const Case cases[] = {
      {"empty object", "{}", true},
      {"unknown members anywhere", R"({"kind":"x","files":[{"kind":"y","id":"a"}]})", true},
      {"null token", R"({"files":[],"nextPageToken":null})", true},
      {"null members of a file", R"({"files":[{"id":null,"size":null,"capabilities":null,"parents":null}]})", true},
      {"white space after", "{}  \n", true},
      {"size as a number", R"({"files":[{"id":"a","size":5}]})", false},
      {"parent not text", R"({"files":[{"parents":[1]}]})", false},
      {"files not a list", R"({"files":{}})", false},
      {"null files", R"({"files":null})", false},
      {"null incompleteSearch", R"({"incompleteSearch":null})", false},
      {"member twice", R"({"files":[{"id":"a","id":"b"}]})", false},
      {"trailing value", "{} {}", false},
      {"not JSON", "<html>", false},
      {"canTrash null", R"({"files":[{"capabilities":{"canTrash":null}}]})", false},
      {"array form", R"([[], "t"])", true},
      {"array form with flag", R"([[], null, true])", true},
      {"array form too short", R"([[]])", false},
      {"array form too long", R"([[], null, false, 1])", false},
      {"file in array form",
       R"({"files":[["a","n","t","1","m",null,null,["p"],null,"v",null,null,null,null,{"canTrash":true}]]})", true},
      {"file array missing a position",
       R"({"files":[["a","n","t","1","m",null,null,["p"],null,"v",null,null,null,null]]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deserialize_drive_file_list_response(c.body).ok(), c.readable);
  }

  // In the file array, position 8 holds the drive id, 12 the resource key and 14 the capabilities.
  // A page array without its third element leaves incomplete_search false.
  auto page =
      deserialize_drive_file_list_response(R"([[["a","n","t","1","m",null,null,["p"],"d","v",null,null,"rk",null,
      {"canTrash":true}]], "next"])");
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->files.size(), 1U);
  EXPECT_EQ(page->files[0].resource_key, "rk");
  EXPECT_EQ(page->files[0].drive_id, "d");
  EXPECT_TRUE(page->files[0].capabilities->can_trash);
  EXPECT_EQ(page->next_page_token, "next");
  EXPECT_FALSE(page->incomplete_search);
}

// Scan results use a fixed member order, write every absent optional member as null, escape quotes
// inside text and write the size limit as a plain integer. warningCount is written as set,
// independent of how many warning texts are listed.
TEST(DriveRecords, ScanResultWritesNullsAndOrder) {
  DriveScanResult result;
  DriveScanFile file;
  file.id = "11111111-1111-4111-8111-111111111111";
  file.name = "a\"b";
  file.size_bytes = kMaxDriveSizeBytes;
  file.modified_at = "2024-01-01T00:00:00Z";
  file.mime_type = "text/plain";
  file.parent_id = "p";
  result.files.push_back(file);
  result.total_size_bytes = kMaxDriveSizeBytes;
  result.warning_count = 2;
  result.warnings = {"w"};
  EXPECT_EQ(serialize_drive_scan_result(result),
            R"({"files":[{"id":"11111111-1111-4111-8111-111111111111","name":"a\"b","sizeBytes":9007199254740991,)"
            R"("modifiedAt":"2024-01-01T00:00:00Z","createdAt":null,"lastViewedAt":null,"mimeType":"text/plain",)"
            R"("checksum":null,"checksumAlgorithm":null,"parentId":"p","webViewLink":null,"canTrash":false}],)"
            R"("totalSizeBytes":9007199254740991,"warningCount":2,"warnings":["w"],"truncated":false})");
  // A default result still writes every top-level member, with empty lists and zero totals.
  EXPECT_EQ(serialize_drive_scan_result({}),
            R"({"files":[],"totalSizeBytes":0,"warningCount":0,"warnings":[],"truncated":false})");
}

// Unlike scan results, status records omit absent members instead of writing null. An account with
// no members is still written as an empty object.
TEST(DriveStatusRecords, LeavesAbsentMembersOut) {
  struct Case {
    const char* name;
    GoogleDriveStatus status;
    const char* json;
  };
  const Case cases[] = {
      {"bare", {true, false, std::nullopt, std::nullopt}, R"({"configured":true,"connected":false})"},
      {"empty account",
       {true, true, GoogleDriveAccount{}, std::nullopt},
       R"({"configured":true,"connected":true,"account":{}})"},
      {"full",
       {true, true, GoogleDriveAccount{"Ana", "ana@example.com", "https://p"}, "m"},
       R"({"configured":true,"connected":true,"account":{"displayName":"Ana","emailAddress":"ana@example.com",)"
       R"("photoLink":"https://p"},"message":"m"})"},
      {"only email",
       {false, false, GoogleDriveAccount{std::nullopt, "e", std::nullopt}, "x"},
       R"({"configured":false,"connected":false,"account":{"emailAddress":"e"},"message":"x"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serialize_google_drive_status(c.status), c.json);
  }
}

}  // namespace
}  // namespace quillmere::drive

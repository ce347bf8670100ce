// The Drive commands against the stateful fake of Google: sign-in through a browser that follows
// the redirects, token refresh, paged scans, trash requests, status and disconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "drive/authorization.h"
#include "drive/connect.h"
#include "drive/drive_scan.h"
#include "drive/drive_status.h"
#include "drive/drive_trash.h"
#include "drive/google_failure.h"
#include "drive/stored_credential.h"
#include "drive/token_provider.h"
#include "fake_drive.h"
#include "memory_credential_store.h"
#include "scripted_services.h"

namespace quillmere::drive {
namespace {

using std::chrono::milliseconds;
using testing::FakeBrowser;
using testing::FakeDrive;
using testing::FakeDriveFile;
using testing::FakeGoogleServer;
using testing::FakeReply;

// A well-formed identifier; set_up exports it as the client ID variable, and the fake Drive is
// built with it.
constexpr const char* kClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
// The files.list path, used both to script replies and to count listing requests.
const std::string kFilesPath = std::string(FakeGoogleServer::kDrivePath) + "/files";

// One files.list entry as Google lists it.
std::string listed(const std::string& id, const std::string& extra = R"("size":"10")") {
  // The name is the id plus ".bin", and the default extra gives a size of 10 bytes, on which the
  // scan totals and the file-limit checks depend.
  return R"({"id":")" + id + R"(","name":")" + id + R"(.bin","mimeType":"application/octet-stream",)" +
         R"("modifiedTime":"2023-01-01T00:00:00.000Z","version":"1","parents":["root"],)" +
         R"("capabilities":{"canTrash":true},)" + extra + "}";
}

// Arguments follow FakeDriveFile's field order: id, version, trashed, can_trash, resource_key and
// confirm_trash. The trash outcomes in the tests depend on these fields.
FakeDriveFile drive_file(std::string id, std::string version = "1", bool trashed = false, bool can_trash = true,
                         std::optional<std::string> resource_key = std::nullopt, bool confirm_trash = true) {
  return {std::move(id), std::move(version), trashed, can_trash, std::move(resource_key), confirm_trash};
}

// Builds a files.list body: page({X}, "p2") gives {"files":[X],"nextPageToken":"p2"}.
// incompleteSearch is added only on request.
std::string page(const std::vector<std::string>& entries, const std::optional<std::string>& next = std::nullopt,
                 bool incomplete = false) {
  std::string body = R"({"files":[)";
  // The comma goes before every entry except the first.
  for (std::size_t i = 0; i < entries.size(); ++i) body += (i ? "," : "") + entries[i];
  body += "]";
  if (next) body += R"(,"nextPageToken":")" + *next + "\"";
  if (incomplete) body += R"(,"incompleteSearch":true)";
  return body + "}";
}

// The fake Google, a browser that follows its redirects, an in-memory store and a Drive state wired
// to them, with pauses recorded instead of waited.
struct DriveWorld {
  // The client ID variable is set before the state is created, because connecting and refreshing
  // read it. The pause hook records each requested wait under the mutex instead of sleeping, so
  // retry backoff is instant and can be counted.
  void set_up() {
    setenv("QUILLMERE_GOOGLE_CLIENT_ID", kClientId, 1);
    DriveStateOptions options;
    options.client = server_.client_settings();
    options.pause = [this](milliseconds pause) {
      std::lock_guard lock(mutex_);
      pauses_.push_back(pause);
    };
    auto state = create_google_drive_state(std::move(options));
    ASSERT_TRUE(state.ok()) << state.error();
    state_ = std::move(*state);
    // The state's credential store is replaced with the in-memory one, so every command uses
    // store_, whose failure flags the cases toggle.
    state_->credential_store = store_;
  }
  // Unsetting keeps one world's identifier from leaking into the next test's environment.
  ~DriveWorld() { unsetenv("QUILLMERE_GOOGLE_CLIENT_ID"); }

  // Connecting opens the authorization URL through opener_, which passes it to the fake browser.
  core::Result<GoogleDriveStatus> connect() { return connect_google_drive(*state_, opener_); }

  void connect_ok() {
    auto status = connect();
    ASSERT_TRUE(status.ok()) << status.error();
  }

  // The scan identifier the last scan gave the file with Drive identifier `file_id`.
  std::string scan_id_of(const std::string& file_id) {
    // Reads the index under its lock through with(). The first entry with a matching file_id wins,
    // and "missing" is returned when none matches, so callers compare strings instead of failing.
    return state_->scan_index
        .with([&](DriveScanIndex& index) {
          for (const auto& [scan_id, entry] : index.entries) {
            if (entry.file_id == file_id) return scan_id;
          }
          return std::string("missing");
        })
        .value();
  }

  std::size_t index_size() {
    // Counts the scan index entries; trashing and failures are checked through this number.
    return state_->scan_index.with([](DriveScanIndex& index) { return index.entries.size(); }).value();
  }

  std::size_t pause_count() {
    // Taken under the same mutex as the pause hook.
    std::lock_guard lock(mutex_);
    return pauses_.size();
  }

  // Moves the cached token's expiry relative to now, which decides whether current_access_token
  // refreshes. The result of with() is discarded.
  void set_token_deadline(std::chrono::steady_clock::duration from_now) {
    (void)state_->authorization.with(
        [&](DriveAuthorization& auth) { auth.access_token_expires_at = std::chrono::steady_clock::now() + from_now; });
  }

  // Members are built in declaration order. drive_ and browser_ need server_ to exist first, and
  // opener_'s callback uses browser_.
  FakeGoogleServer server_;
  FakeDrive drive_{server_, kClientId};
  FakeBrowser browser_{server_.ca_pem()};
  // The opener succeeds once the fake browser has visited the URL and followed its redirects to
  // the loopback callback.
  quillmere::testing::ScriptedUrlOpener opener_{[this](const std::string& url) -> core::Result<core::Unit> {
    browser_.visit(url);
    return core::Unit{};
  }};
  std::shared_ptr<quillmere::testing::MemoryCredentialStore> store_ =
      std::make_shared<quillmere::testing::MemoryCredentialStore>();
  std::unique_ptr<GoogleDriveState> state_;
  std::mutex mutex_;
  std::vector<milliseconds> pauses_;
};

// Inherits DriveWorld so TEST_F bodies reach its members directly. Cases that need a clean world
// build their own DriveWorld instead.
class DriveCommands : public ::testing::Test, public DriveWorld {
 protected:
  void SetUp() override { set_up(); }
};

TEST_F(DriveCommands, ConnectSignsInThroughTheBrowserAndSaves) {
  // Before connecting, configured is true because the client ID variable is valid; connected is
  // false because nothing is stored.
  EXPECT_EQ(serialize_google_drive_status(google_drive_status(*state_)), R"({"configured":true,"connected":false})");

  auto status = connect();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(
      serialize_google_drive_status(*status),
      R"({"configured":true,"connected":true,"account":{"displayName":"Ana Silva","emailAddress":"ana@example.com"}})");
  // finish returns each page the browser received as a status and body; one page means the
  // callback answered once.
  const auto pages = browser_.finish();
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(pages[0].first, 200);
  EXPECT_NE(pages[0].second.find("Authorization received. Return to Quillmere while it finishes connecting."),
            std::string::npos);

  // value_or("") turns a missing secret into empty text, so parsing always gets a string.
  const auto saved = parse_stored_credential(store_->secret(stored_credential_entry()).value_or(""));
  ASSERT_TRUE(saved);
  // The saved refresh token must be the first one the fake issued, and the saved scope is the
  // granted one: openid plus the Drive metadata scope.
  EXPECT_EQ(saved->refresh_token, drive_.refresh_tokens_issued().at(0));
  EXPECT_EQ(saved->scope, std::string("openid ") + kDriveMetadataScope);
  EXPECT_TRUE(drive_.revoked_tokens().empty());
  // The sign-in's access token is cached: a Drive request needs no refresh.
  EXPECT_TRUE(current_access_token(*state_, false).ok());
  EXPECT_EQ(drive_.refreshes(), 0U);
}

// Each case gets a new DriveWorld, so failure flags and scripted replies never carry over. The
// table expects the new refresh token to be revoked after scope, account and store failures. It
// expects no revocation after consent, exchange, missing-token or token-type failures.
TEST_F(DriveCommands, ConnectFailuresAndRevocation) {
  struct Case {
    const char* name;
    std::function<void(DriveWorld&)> arrange;
    const char* message;  // nullptr: connects
    bool revoked;
  };
  // The token type is matched without regard to case and may be absent; both cases connect.
  const Case cases[] = {
      {"cancelled at the consent page", [](DriveWorld& t) { t.drive_.set_consent_error("access_denied"); },
       "Google Drive connection was cancelled.", false},
      {"blocked by the administrator", [](DriveWorld& t) { t.drive_.set_consent_error("admin_policy_enforced"); },
       "Your Google Workspace administrator has blocked this Drive permission.", false},
      {"scope not granted", [](DriveWorld& t) { t.drive_.set_granted_scope("openid email"); }, kScopeNotGranted, true},
      {"no scope in the reply", [](DriveWorld& t) { t.drive_.set_granted_scope(std::nullopt); }, kScopeNotGranted,
       true},
      {"no refresh token", [](DriveWorld& t) { t.drive_.set_issue_refresh_token(false); }, kNoRefreshToken, false},
      {"token type mac", [](DriveWorld& t) { t.drive_.set_token_type("mac"); }, kUnsupportedTokenType, false},
      {"token type in mixed case", [](DriveWorld& t) { t.drive_.set_token_type("bEaReR"); }, nullptr, false},
      {"no token type", [](DriveWorld& t) { t.drive_.set_token_type(std::nullopt); }, nullptr, false},
      {"about refused",
       [](DriveWorld& t) {
         t.server_.script(std::string(FakeGoogleServer::kDrivePath) + "/about", FakeReply::json(401, "{}"));
       },
       kAccountRefused, true},
      {"about unreadable", [](DriveWorld& t) { t.drive_.set_about_body(R"({"user":{"displayName":1}})"); },
       kAccountInvalid, true},
      {"about unreachable",
       [](DriveWorld& t) {
         t.server_.script(std::string(FakeGoogleServer::kDrivePath) + "/about", FakeReply::dropped());
       },
       kAccountUnreachable, true},
      {"code exchange refused",
       [](DriveWorld& t) {
         // invalid_grant maps to the refused message, while another error code, such as
         // invalid_request, maps to the generic exchange failure.
         t.server_.script(FakeGoogleServer::kTokenPath, FakeReply::json(400, R"({"error":"invalid_grant"})"));
       },
       kCodeExchangeRefused, false},
      {"code exchange failed",
       [](DriveWorld& t) {
         t.server_.script(FakeGoogleServer::kTokenPath, FakeReply::json(400, R"({"error":"invalid_request"})"));
       },
       kCodeExchangeFailed, false},
      {"save fails", [](DriveWorld& t) { t.store_->fail_write = true; }, kCredentialSaveFailed, true},
      {"store unavailable", [](DriveWorld& t) { t.store_->fail_open = true; }, kCredentialStoreUnavailable, true},
      {"store job dies", [](DriveWorld& t) { t.store_->throw_everywhere = true; }, kCredentialStoreStopped, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld fresh;
    fresh.set_up();
    c.arrange(fresh);
    auto status = fresh.connect();
    (void)fresh.browser_.finish();
    if (c.message == nullptr) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.message);
      // On every failure nothing is saved and no credential stays in memory.
      EXPECT_FALSE(fresh.store_->secret(stored_credential_entry()));
      EXPECT_EQ(
          fresh.state_->authorization.with([](DriveAuthorization& a) { return a.credential.has_value(); }).value(),
          false);
    }
    EXPECT_EQ(fresh.drive_.revoked_tokens().size(), c.revoked ? 1U : 0U);
  }
}

TEST_F(DriveCommands, BrowserThatCannotOpen) {
  quillmere::testing::ScriptedUrlOpener broken(
      [](const std::string&) -> core::Result<core::Unit> { return core::fail("no browser"); });
  auto status = connect_google_drive(*state_, broken);
  EXPECT_EQ(status.error(), kBrowserOpenFailed);
}

// The cached token is reused only while more than 60 seconds remain: 61 s keeps it, while 60 s or
// an expired token triggers one refresh. Forcing always refreshes. After each call the cache holds
// the returned token.
TEST_F(DriveCommands, AccessTokenMargins) {
  connect_ok();
  struct Case {
    const char* name;
    std::chrono::seconds deadline;
    bool force;
    bool refreshes;
  };
  const Case cases[] = {
      {"61 s left", std::chrono::seconds(61), false, false},
      {"60 s left", std::chrono::seconds(60), false, true},
      {"expired", std::chrono::seconds(-5), false, true},
      {"forced with an hour left", std::chrono::seconds(3600), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_token_deadline(c.deadline);
    const auto before = drive_.refreshes();
    auto token = current_access_token(*state_, c.force);
    ASSERT_TRUE(token.ok()) << token.error();
    EXPECT_EQ(drive_.refreshes() - before, c.refreshes ? 1U : 0U);
    auto cached = state_->authorization.with([](DriveAuthorization& a) { return a.access_token; }).value();
    EXPECT_EQ(cached, *token);
  }

  // A fresh cached token is handed out even when the client identifier became unusable.
  set_token_deadline(std::chrono::seconds(3600));
  // A single space trims to empty and fails validation. The unforced call still succeeds from the
  // cache, while the forced refresh needs the identifier and fails.
  setenv("QUILLMERE_GOOGLE_CLIENT_ID", " ", 1);
  EXPECT_TRUE(current_access_token(*state_, false).ok());
  EXPECT_EQ(current_access_token(*state_, true).error(),
            "QUILLMERE_GOOGLE_CLIENT_ID is not a valid Google Desktop OAuth client ID");
}

TEST_F(DriveCommands, RefreshFailureKeepsTheConnection) {
  connect_ok();
  // Three 503 replies are queued so that retries also meet a server error. The transient failure
  // keeps the stored credential and the connected status.
  for (int i = 0; i < 3; ++i) server_.script(FakeGoogleServer::kTokenPath, FakeReply::json(503, "{}"));
  EXPECT_EQ(current_access_token(*state_, true).error(), kRefreshFailed);
  EXPECT_TRUE(store_->secret(stored_credential_entry()));
  EXPECT_TRUE(google_drive_status(*state_).connected);
}

TEST_F(DriveCommands, RefusedRefreshForgetsEverything) {
  connect_ok();
  drive_.set_page("", page({listed("a")}));
  ASSERT_TRUE(scan_google_drive(*state_).ok());
  ASSERT_EQ(index_size(), 1U);
  // When Google refuses the refresh token, the credential, the scan index and the connection are
  // all dropped, and later commands ask to connect first.
  drive_.refuse_refresh();
  EXPECT_EQ(current_access_token(*state_, true).error(), kRefreshRefused);
  EXPECT_FALSE(store_->secret(stored_credential_entry()));
  EXPECT_EQ(index_size(), 0U);
  EXPECT_EQ(serialize_google_drive_status(google_drive_status(*state_)), R"({"configured":true,"connected":false})");
  EXPECT_EQ(scan_google_drive(*state_).error(), kConnectDriveFirst);
}

TEST_F(DriveCommands, ScanOfThreePagesThenMixedTrash) {
  connect_ok();
  // Seven files over three pages. The Drive states below differ from the listing so that each
  // trash outcome occurs once.
  drive_.set_page("", page({listed("a"), listed("b", R"("size":"20","resourceKey":"key-b")")}, "p2"));
  drive_.set_page("p2", page({listed("c"), listed("d"), listed("e")}, "p3"));
  drive_.set_page("p3", page({listed("f", R"("size":"1")"), listed("g", R"("size":"1")")}));
  for (const char* id : {"a", "c", "d", "e", "f"}) drive_.put_file(drive_file(id));
  drive_.put_file(drive_file("b", "1", false, true, "key-b"));
  drive_.put_file(drive_file("c", "1", true));                              // trashed in Drive since the scan
  drive_.put_file(drive_file("d", "2"));                                    // changed since the scan
  drive_.put_file(drive_file("e", "1", false, false));                      // no longer trashable
  drive_.put_file(drive_file("f", "1", false, true, std::nullopt, false));  // update not confirmed
  // g is gone from Drive: 404

  auto scan = scan_google_drive(*state_);
  ASSERT_TRUE(scan.ok()) << scan.error();
  EXPECT_EQ(scan->files.size(), 7U);
  // a, c, d and e are 10 bytes each, b is 20, and f and g are 1 each: 40 + 20 + 2 = 62.
  EXPECT_EQ(scan->total_size_bytes, 10U + 20 + 10 + 10 + 10 + 1 + 1);
  EXPECT_FALSE(scan->truncated);
  EXPECT_EQ(scan->warning_count, 0U);
  EXPECT_EQ(index_size(), 7U);
  // The first listing sends no pageToken, and later ones carry the previous nextPageToken. The
  // query excludes trashed items and folders.
  const auto lists = server_.requests_to(kFilesPath);
  ASSERT_EQ(lists.size(), 3U);
  EXPECT_EQ(lists[0].query.find("pageToken"), std::string::npos);
  EXPECT_NE(lists[2].query.find("pageToken=p3"), std::string::npos);
  EXPECT_NE(lists[0].query.find("q=trashed%3Dfalse+and+mimeType+%21%3D+%27application%2Fvnd.google-apps.folder%27"),
            std::string::npos);

  // The selection repeats a and adds an unknown identifier, so the repeated-selection and
  // not-in-scan outcomes also occur. Results follow the selection order.
  const std::vector<std::string> ids{scan_id_of("a"), scan_id_of("b"), scan_id_of("c"),
                                     scan_id_of("d"), scan_id_of("e"), scan_id_of("f"),
                                     scan_id_of("g"), scan_id_of("a"), "not-a-scan-id"};
  auto result = trash_google_drive_files(*state_, ids);
  ASSERT_TRUE(result.ok()) << result.error();
  // c counts as trashed because Drive already has it in the trash; only a GET was sent for it.
  EXPECT_EQ(result->trashed_ids, (std::vector<std::string>{ids[0], ids[1], ids[2]}));
  std::vector<std::pair<std::string, std::string>> failed;
  for (const auto& f : result->failed) failed.emplace_back(f.id, f.message);
  EXPECT_EQ(failed, (std::vector<std::pair<std::string, std::string>>{
                        {ids[3], kFileChanged},
                        {ids[4], kTrashNotAllowed},
                        {ids[5], kTrashNotConfirmed},
                        {ids[6], kDriveFileGone},
                        {ids[7], kRepeatedSelection},
                        {ids[8], kNotInScan},
                    }));
  EXPECT_TRUE(drive_.file("a")->trashed);
  EXPECT_TRUE(drive_.file("b")->trashed);
  EXPECT_FALSE(drive_.file("d")->trashed);
  // Trashed entries leave the index, and the four files whose trash failed remain.
  EXPECT_EQ(index_size(), 4U);  // d, e, f, g stay

  // Resource keys ride on both requests of b; no update was sent for c.
  std::size_t b_requests = 0;
  // b's resource key is sent as "id/key" on both its metadata read and its update.
  for (const auto& request : server_.requests()) {
    if (request.path == kFilesPath + "/b") {
      ++b_requests;
      EXPECT_EQ(request.header("X-Goog-Drive-Resource-Keys"), "b/key-b");
    }
    if (request.path == kFilesPath + "/c") {
      EXPECT_EQ(request.method, "GET");
    }
  }
  EXPECT_EQ(b_requests, 2U);

  // Moved files left the index.
  auto again = trash_google_drive_files(*state_, {ids[0]});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->failed.at(0).message, kNotInScan);
}

TEST_F(DriveCommands, TrashLimitsAndConnection) {
  // The size limit is checked before the connection: 1001 identifiers fail even while
  // disconnected, while an empty list then asks to connect first.
  EXPECT_EQ(trash_google_drive_files(*state_, std::vector<std::string>(1001, "x")).error(),
            "A single Google Drive trash request is limited to 1000 files");
  EXPECT_EQ(trash_google_drive_files(*state_, {}).error(), kConnectDriveFirst);
  connect_ok();
  // Exactly 1000 is accepted. With no scan, every identifier fails as not in the scan, and an
  // empty selection succeeds with empty results.
  auto thousand = trash_google_drive_files(*state_, std::vector<std::string>(1000, "x"));
  ASSERT_TRUE(thousand.ok());
  EXPECT_EQ(thousand->failed.size(), 1000U);
  auto empty = trash_google_drive_files(*state_, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->trashed_ids.empty() && empty->failed.empty());
}

TEST_F(DriveCommands, TrashAfterA401RefreshesOnce) {
  connect_ok();
  drive_.set_page("", page({listed("a")}));
  drive_.put_file(drive_file("a"));
  ASSERT_TRUE(scan_google_drive(*state_).ok());
  // After the fake expires its tokens, the next Drive call gets a 401 while the local cache still
  // looks fresh. The trash goes through after exactly one refresh.
  drive_.expire_access_tokens();
  auto result = trash_google_drive_files(*state_, {scan_id_of("a")});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->trashed_ids.size(), 1U);
  EXPECT_EQ(drive_.refreshes(), 1U);
}

TEST_F(DriveCommands, ScanEdgeCases) {
  std::string rejected_150;
  std::vector<std::string> bad;
  // Entries with only an id, which the scan rejects; each rejection counts as a warning.
  for (int i = 0; i < 150; ++i) bad.push_back(R"({"id":"bad)" + std::to_string(i) + R"("})");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pages;
    std::size_t files;
    std::uint64_t warning_count;
    std::vector<std::string> warnings;  // the first ones, in order
    bool truncated;
    std::size_t index;
    std::uint64_t total = 0;
  };
  const std::string incomplete = kIncompleteSearchWarning;
  // Expectations: "{}" is a complete, empty scan. Each incomplete page adds a warning and
  // truncates the scan, and a truncated scan indexes nothing. A repeated page token ends listing
  // with one warning. A duplicate and a folder are dropped without warning. Two sizes of 2^53 - 1
  // push the total to kMaxDriveSizeBytes with one warning, and both files are still indexed.
  const Case cases[] = {
      {"empty drive", {{"", "{}"}}, 0, 0, {}, false, 0},
      {"incomplete on three pages",
       {{"", page({listed("a")}, "2", true)},
        {"2", page({listed("b")}, "3", true)},
        {"3", page({listed("c")}, {}, true)}},
       3,
       3,
       {incomplete, incomplete, incomplete},
       true,
       0,
       30},
      {"repeated page token",
       {{"", page({listed("a")}, "t")}, {"t", page({listed("b")}, "t")}},
       2,
       1,
       {kRepeatedPageTokenWarning},
       true,
       0,
       20},
      {"file listed twice and a folder",
       {{"", page({listed("a"), R"({"id":"f","mimeType":"application/vnd.google-apps.folder"})"}, "2")},
        {"2", page({listed("a")})}},
       1,
       0,
       {},
       false,
       1,
       10},
      {"150 rejected", {{"", page(bad)}}, 0, 150, {}, false, 0},
      {"size over 2^53 - 1",
       {{"", page({listed("a", R"("size":"9007199254740991")"), listed("b", R"("size":"9007199254740991")")})}},
       2,
       1,
       {kTotalSizeWarning},
       false,
       2,
       kMaxDriveSizeBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld fresh;
    fresh.set_up();
    fresh.connect_ok();
    for (const auto& [token, body] : c.pages) fresh.drive_.set_page(token, body);
    auto scan = scan_google_drive(*fresh.state_);
    ASSERT_TRUE(scan.ok()) << scan.error();
    EXPECT_EQ(scan->files.size(), c.files);
    EXPECT_EQ(scan->warning_count, c.warning_count);
    // warnings keeps at most the first 100 messages, while warning_count counts every one.
    EXPECT_EQ(scan->warnings.size(), std::min<std::size_t>(c.warning_count, 100));
    for (std::size_t i = 0; i < c.warnings.size(); ++i) EXPECT_EQ(scan->warnings.at(i), c.warnings[i]);
    EXPECT_EQ(scan->truncated, c.truncated);
    EXPECT_EQ(fresh.index_size(), c.index);
    EXPECT_EQ(scan->total_size_bytes, c.total);
  }
}

TEST_F(DriveCommands, ScanFailuresLeaveTheIndexEmpty) {
  // Scanning while disconnected sends no listing request.
  EXPECT_EQ(scan_google_drive(*state_).error(), kConnectDriveFirst);
  EXPECT_TRUE(server_.requests_to(kFilesPath).empty());
  connect_ok();
  drive_.set_page("", page({listed("a")}, "2"));
  drive_.set_page("2", page({listed("b")}));
  ASSERT_TRUE(scan_google_drive(*state_).ok());
  ASSERT_EQ(index_size(), 2U);

  struct Case {
    const char* name;
    std::vector<FakeReply> second_page;
    const char* message;
    std::size_t pauses;
  };
  // Rate limiting and dropped connections take three attempts with two pauses between them; an
  // unreadable page fails at once without a retry.
  const Case cases[] = {
      {"rate limited",
       {FakeReply::json(403, R"({"error":{"errors":[{"reason":"userRateLimitExceeded"}]}})"),
        FakeReply::json(403, R"({"error":{"errors":[{"reason":"userRateLimitExceeded"}]}})"),
        FakeReply::json(403, R"({"error":{"errors":[{"reason":"userRateLimitExceeded"}]}})")},
       kDriveBusy,
       2},
      {"unreadable page", {FakeReply::json(200, R"({"files":[{"size":5}]})")}, kDriveInvalidMetadata, 0},
      {"network drops", std::vector<FakeReply>(3, FakeReply::dropped()), kDriveUnreachable, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first page comes from the fake Drive; the second is scripted.
    drive_.set_page("2", page({listed("b")}));
    // The scripted replies for the listing path are queued in order: a good first page, then the
    // failures for the second page.
    server_.script(kFilesPath, FakeReply::json(200, page({listed("a")}, "2")));
    for (const auto& reply : c.second_page) server_.script(kFilesPath, reply);
    const auto pauses_before = pause_count();
    EXPECT_EQ(scan_google_drive(*state_).error(), c.message);
    EXPECT_EQ(pause_count() - pauses_before, c.pauses);
    // A failed scan also clears the index the earlier successful scan filled.
    EXPECT_EQ(index_size(), 0U);
  }
}

// Each case lists 100,000 files or more, so each runs as a test of its own.
struct FileLimitCase {
  const char* name;
  std::size_t entries;   // listed in pages of 1000; entry i has the Drive identifier "f{i}"
  std::size_t rejected;  // the first entries of the first page, rejected as invalid
  bool dangling_next;    // the last page still names a next page (which would list one more file)
  // Listing requests the scan should send before it stops.
  std::size_t requests;
  bool truncated;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FileLimitCase& c, std::ostream* out) { *out << c.name; }

class DriveScanFileLimit : public ::testing::TestWithParam<FileLimitCase> {};

TEST_P(DriveScanFileLimit, ScanStopsAtTheFileLimit) {
  const std::string limit = drive_scan_limit_warning();
  ASSERT_EQ(limit, "Drive scanning stopped at the 100000-file safety limit.");
  constexpr std::size_t kPageSize = 1000;
  const FileLimitCase& c = GetParam();
  DriveWorld fresh;
  fresh.set_up();
  fresh.connect_ok();
  // Ceiling division: 100,500 entries give 101 pages, and 100,000 give 100.
  const std::size_t pages = (c.entries + kPageSize - 1) / kPageSize;
  // Page 0 has the empty token the first request uses; page p has token "p{p}".
  const auto token = [](std::size_t p) { return p == 0 ? std::string() : "p" + std::to_string(p); };
  for (std::size_t p = 0; p < pages; ++p) {
    std::vector<std::string> entries;
    for (std::size_t i = p * kPageSize; i < std::min(c.entries, (p + 1) * kPageSize); ++i) {
      const std::string id = "f" + std::to_string(i);
      entries.push_back(i < c.rejected ? R"({"id":")" + id + R"("})" : listed(id));
    }
    const bool last = p + 1 == pages;
    fresh.drive_.set_page(token(p),
                          page(entries, last && !c.dangling_next ? std::nullopt : std::optional(token(p + 1))));
  }
  // This extra page is reached only by following the dangling token.
  if (c.dangling_next) fresh.drive_.set_page(token(pages), page({listed("beyond")}));

  auto scan = scan_google_drive(*fresh.state_);
  ASSERT_TRUE(scan.ok()) << scan.error();
  EXPECT_EQ(fresh.server_.requests_to(kFilesPath).size(), c.requests);
  ASSERT_EQ(scan->files.size(), kMaxDriveScanFiles);
  // The files come back in listing order, ending with the 100,000th accepted one.
  EXPECT_EQ(scan->files.front().name, "f" + std::to_string(c.rejected) + ".bin");
  EXPECT_EQ(scan->files.back().name, "f" + std::to_string(kMaxDriveScanFiles + c.rejected - 1) + ".bin");
  EXPECT_EQ(scan->total_size_bytes, 10U * kMaxDriveScanFiles);
  EXPECT_EQ(scan->truncated, c.truncated);
  // Each rejected entry adds one warning, and truncation adds the limit warning last.
  EXPECT_EQ(scan->warning_count, c.rejected + (c.truncated ? 1U : 0U));
  ASSERT_EQ(scan->warnings.size(), scan->warning_count);
  EXPECT_EQ(std::count(scan->warnings.begin(), scan->warnings.end(), limit), c.truncated ? 1 : 0);
  if (c.truncated) {
    EXPECT_EQ(scan->warnings.back(), limit);
  }

  // A truncated scan indexes nothing, so none of its files can be moved to the trash.
  EXPECT_EQ(fresh.index_size(), c.truncated ? 0U : kMaxDriveScanFiles);
  if (c.truncated) {
    auto trash = trash_google_drive_files(*fresh.state_, {scan->files.front().id, scan->files.back().id});
    ASSERT_TRUE(trash.ok()) << trash.error();
    EXPECT_TRUE(trash->trashed_ids.empty());
    ASSERT_EQ(trash->failed.size(), 2U);
    for (const auto& failed : trash->failed) EXPECT_EQ(failed.message, kNotInScan);
  } else {
    // f99999 is the last file of a complete 100,000-file scan, so it must be indexed.
    EXPECT_NE(fresh.scan_id_of("f99999"), "missing");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Listings, DriveScanFileLimit,
    ::testing::Values(FileLimitCase{"StopsMidPageWithRejections", 100'500, 5, false, 101, true},
                      FileLimitCase{"StopsAtAPageEndWithANextPageWaiting", 100'000, 0, true, 100, true},
                      FileLimitCase{"EndsAtAPageEndWithNoNextPage", 100'000, 0, false, 100, false}),
    [](const ::testing::TestParamInfo<FileLimitCase>& param) { return std::string(param.param.name); });

TEST_F(DriveCommands, StatusAndDisconnect) {
  connect_ok();
  drive_.set_page("", page({listed("a")}));
  ASSERT_TRUE(scan_google_drive(*state_).ok());
  const std::string refresh = drive_.refresh_tokens_issued().at(0);

  // Disconnecting revokes the stored refresh token, removes it from the store and clears the scan
  // index.
  auto first = disconnect_google_drive(*state_);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(serialize_google_drive_status(*first),
            std::string(R"({"configured":true,"connected":false,"message":")") + kDisconnectDone + "\"}");
  EXPECT_EQ(drive_.revoked_tokens(), std::vector<std::string>{refresh});
  EXPECT_FALSE(store_->secret(stored_credential_entry()));
  EXPECT_EQ(index_size(), 0U);

  // Disconnecting again sends no revocation.
  auto second = disconnect_google_drive(*state_);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->message, kDisconnectDone);
  EXPECT_EQ(drive_.revoked_tokens().size(), 1U);

  // Without a reachable revocation endpoint everything local is still forgotten.
  connect_ok();
  drive_.set_revocation_reachable(false);
  auto offline = disconnect_google_drive(*state_);
  ASSERT_TRUE(offline.ok());
  EXPECT_EQ(offline->message, kDisconnectRevocationUnconfirmed);
  EXPECT_FALSE(store_->secret(stored_credential_entry()));
  EXPECT_FALSE(google_drive_status(*state_).connected);

  // A store that cannot clear wins over the revocation outcome.
  connect_ok();
  // Both removing and writing fail, so the store keeps the credential. The clear-failure message
  // takes precedence, yet the in-memory connection is still dropped.
  store_->fail_remove = true;
  store_->fail_write = true;
  EXPECT_EQ(disconnect_google_drive(*state_)->message, kDisconnectClearFailed);
  EXPECT_FALSE(google_drive_status(*state_).connected);
}

// A server may close a kept-open connection after reading a request, without answering. Each such
// request is one send: the account lookup and the revocation are never sent twice, and a listing
// that gets no answer takes its counted attempts and pauses.
TEST(DriveResends, OneShotRequestsAreSentOnceOnANewConnection) {
  const std::string about = std::string(FakeGoogleServer::kDrivePath) + "/about";
  enum class Server { drops_the_request, drops_kept_open_connections };
  struct Case {
    const char* name;
    // A null path marks the disconnect cases, which use the revocation path.
    const std::string* path;
    Server server;
    const char* outcome;  // connect: its error, nullptr when it connects; disconnect: its message
    bool revoked;         // connect only: whether the new refresh token was revoked
  };
  const Case cases[] = {
      {"account lookup dropped", &about, Server::drops_the_request, kAccountUnreachable, true},
      {"account lookup on a server that drops kept-open connections", &about, Server::drops_kept_open_connections,
       nullptr, false},
      {"revocation dropped", nullptr, Server::drops_the_request, kDisconnectRevocationUnconfirmed, false},
      {"revocation on a server that drops kept-open connections", nullptr, Server::drops_kept_open_connections,
       kDisconnectDone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld w;
    w.set_up();
    const bool connecting = c.path != nullptr;
    if (!connecting) w.connect_ok();
    const std::string path = connecting ? *c.path : FakeGoogleServer::kRevocationPath;
    if (c.server == Server::drops_the_request) {
      w.server_.script(path, FakeReply::dropped());
    } else {
      // Only the first request arriving on a reused connection is dropped. A request on a new
      // connection gets through, so these cases connect or revoke normally.
      w.server_.drop_kept_open(path, 1);
    }
    if (connecting) {
      auto status = w.connect();
      (void)w.browser_.finish();
      EXPECT_EQ(status.ok() ? std::string("connected") : status.error(), c.outcome ? c.outcome : "connected");
      EXPECT_EQ(w.drive_.revoked_tokens().size(), c.revoked ? 1U : 0U);
    } else {
      auto status = disconnect_google_drive(*w.state_);
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(status->message, std::string(c.outcome));
    }
    const auto sent = w.server_.requests_to(path);
    EXPECT_EQ(sent.size(), 1U);
    // The single request went out on a new connection, and no pause was taken.
    EXPECT_TRUE(!sent.empty() && !sent[0].kept_open);
    EXPECT_EQ(w.pause_count(), 0U);
  }
}

TEST(DriveResends, EachListingDropIsOneAttemptWithItsPause) {
  struct Case {
    const char* name;
    bool drop_three_times;  // else: only a kept-open connection is dropped, once
    const char* error;      // nullptr: the scan succeeds
    // Expected lower bounds in milliseconds for each pause, in order; each may be up to 99 ms
    // higher.
    std::vector<long long> pause_lows;
  };
  const Case cases[] = {
      {"dropped once on a kept-open connection", false, nullptr, {200}},
      {"dropped three times", true, kDriveUnreachable, {200, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld w;
    w.set_up();
    w.connect_ok();
    w.drive_.set_page("", page({listed("a")}));
    if (c.drop_three_times) {
      for (int i = 0; i < 3; ++i) w.server_.script(kFilesPath, FakeReply::dropped());
    } else {
      w.server_.drop_kept_open(kFilesPath, 1);
    }
    auto scan = scan_google_drive(*w.state_);
    EXPECT_EQ(scan.ok() ? std::string("scanned") : scan.error(), c.error ? c.error : "scanned");
    const auto sent = w.server_.requests_to(kFilesPath);
    // Each attempt after the first follows one pause, so there is one more request than there are
    // pauses.
    EXPECT_EQ(sent.size(), c.pause_lows.size() + 1);
    // The first listing rides the connection that connecting left open.
    EXPECT_TRUE(!sent.empty() && sent[0].kept_open);
    std::lock_guard lock(w.mutex_);
    EXPECT_EQ(w.pauses_.size(), c.pause_lows.size());
    // Skips the bound checks when the counts differ, so the loop never indexes past the end.
    if (w.pauses_.size() != c.pause_lows.size()) continue;
    for (std::size_t i = 0; i < c.pause_lows.size(); ++i) {
      EXPECT_GE(w.pauses_[i].count(), c.pause_lows[i]);
      EXPECT_LE(w.pauses_[i].count(), c.pause_lows[i] + 99);
    }
  }
}

TEST_F(DriveCommands, DisconnectWithAnInvalidClientIdStillForgets) {
  connect_ok();
  // With an empty identifier, disconnect reports the identifier error but still sends the
  // revocation and clears the stored credential. The status then shows neither configured nor
  // connected.
  setenv("QUILLMERE_GOOGLE_CLIENT_ID", "", 1);
  EXPECT_EQ(disconnect_google_drive(*state_).error(),
            "QUILLMERE_GOOGLE_CLIENT_ID is not a valid Google Desktop OAuth client ID");
  EXPECT_EQ(drive_.revoked_tokens().size(), 1U);
  EXPECT_FALSE(store_->secret(stored_credential_entry()));
  const auto status = google_drive_status(*state_);
  EXPECT_FALSE(status.configured);
  EXPECT_FALSE(status.connected);
}

TEST_F(DriveCommands, StatusReadsTheStoreUntilItSucceeds) {
  // A credential with an empty third field is stored, then reads fail. Status reports disconnected
  // with the store message, and once reads work again the next call shows connected.
  store_->put(stored_credential_entry(), serialize_stored_credential({"r", kDriveMetadataScope, {}}));
  store_->fail_read = true;
  auto status = google_drive_status(*state_);
  EXPECT_EQ(serialize_google_drive_status(status),
            std::string(R"({"configured":true,"connected":false,"message":")") + kCredentialStoreUnavailable + "\"}");
  store_->fail_read = false;
  EXPECT_EQ(serialize_google_drive_status(google_drive_status(*state_)),
            R"({"configured":true,"connected":true,"account":{}})");
}

}  // namespace
}  // namespace quillmere::drive

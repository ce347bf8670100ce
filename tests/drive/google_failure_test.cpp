/*
 * Checks how Google API failures are classified and retried. map_google_api_failure turns a status
 * and error body into a message plus a retry flag, and backoff_delay and retry_backoff give the
 * growing pauses. send_drive_request_as combines these with a token provider and a body parser.
 * RuleRig wires a state to the fake server with a pause callback that records instead of sleeping,
 * so whole retry sequences run at once and can be compared case by case.
 */
#include "drive/google_failure.h"

#include <gtest/gtest.h>

#include <mutex>

#include "fake_google_server.h"

namespace quillmere::drive {
namespace {

using std::chrono::milliseconds;
using testing::FakeGoogleServer;
using testing::FakeReply;

// Builds an error body in Google's JSON form with one errors entry per reason, in the given order,
// always under code 400 whatever status the case uses.
std::string reasons_body(std::initializer_list<const char*> reasons) {
  std::string body = R"({"error":{"code":400,"errors":[)";
  bool first = true;
  for (const char* reason : reasons) {
    if (!first) body += ",";
    body += std::string(R"({"domain":"global","reason":")") + reason + "\"}";
    first = false;
  }
  return body + "]}}";
}

// Rules apply in a fixed order, each matching on the status or on any listed reason. Busy (500 to
// 599, 429 or a rate-limit reason) is the only retryable rule, then expired authorization (401 or
// authError), then a gone file (404 or notFound), then not allowed (403 or
// insufficientFilePermissions); anything else is rejected. So 403 with a permission reason
// followed by userRateLimitExceeded is busy, and 401 with notFound is expired. Reasons match
// case-sensitively.
TEST(MapGoogleApiFailure, ReasonsOutrankTheStatusRuleByRule) {
  struct Case {
    const char* name;
    std::uint16_t status;
    std::string body;
    GoogleApiFailure expected;
  };
  // A body that is not strict JSON of this shape is unreadable, and the status alone decides.
  // Entries with a missing or null reason are skipped, but a non-text reason or a non-object entry
  // makes the whole body unreadable, discarding even valid reasons.
  const Case cases[] = {
      {"503 empty body", 503, "", {kDriveBusy, true}},
      {"500", 500, "{}", {kDriveBusy, true}},
      {"599", 599, "", {kDriveBusy, true}},
      {"429", 429, "", {kDriveBusy, true}},
      {"400 rateLimitExceeded", 400, reasons_body({"rateLimitExceeded"}), {kDriveBusy, true}},
      {"403 permissions then userRateLimit",
       403,
       reasons_body({"insufficientFilePermissions", "userRateLimitExceeded"}),
       {kDriveBusy, true}},
      {"401", 401, "", {kDriveAuthExpired, false}},
      {"401 notFound", 401, reasons_body({"notFound"}), {kDriveAuthExpired, false}},
      {"404 authError", 404, reasons_body({"authError"}), {kDriveAuthExpired, false}},
      {"404", 404, "", {kDriveFileGone, false}},
      {"400 notFound", 400, reasons_body({"notFound"}), {kDriveFileGone, false}},
      {"403", 403, "", {kDriveNotAllowed, false}},
      {"400 insufficientFilePermissions",
       400,
       reasons_body({"insufficientFilePermissions"}),
       {kDriveNotAllowed, false}},
      {"400", 400, "", {kDriveRejected, false}},
      {"302", 302, "", {kDriveRejected, false}},
      {"600", 600, "", {kDriveRejected, false}},
      {"reason case matters", 400, reasons_body({"RateLimitExceeded"}), {kDriveRejected, false}},
      {"entry without reason skipped",
       400,
       R"({"error":{"errors":[{"domain":"x"},{"reason":null},{"reason":"notFound"}]}})",
       {kDriveFileGone, false}},
      {"errors null: unreadable", 403, R"({"error":{"errors":null}})", {kDriveNotAllowed, false}},
      {"trailing data: unreadable", 400, reasons_body({"notFound"}) + "x", {kDriveRejected, false}},
      {"duplicate member: unreadable",
       400,
       R"({"error":{"errors":[{"reason":"notFound","reason":"notFound"}]}})",
       {kDriveRejected, false}},
      {"error null: unreadable", 404, R"({"error":null})", {kDriveFileGone, false}},
      {"error as text (OAuth form): unreadable", 400, R"({"error":"notFound"})", {kDriveRejected, false}},
      {"reason of wrong type: unreadable",
       400,
       R"({"error":{"errors":[{"reason":"notFound"},{"reason":5}]}})",
       {kDriveRejected, false}},
      {"entry not an object: unreadable",
       400,
       R"({"error":{"errors":[{"reason":"notFound"},"x"]}})",
       {kDriveRejected, false}},
      {"not JSON", 400, "<html>notFound</html>", {kDriveRejected, false}},
      {"white space after the document", 400, reasons_body({"notFound"}) + " \r\n\t", {kDriveFileGone, false}},
      {"unknown members ignored",
       400,
       R"({"error":{"code":1,"errors":[{"reason":"notFound","x":[1]}],"y":{}},"z":0})",
       {kDriveFileGone, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_google_api_failure(c.status, c.body), c.expected);
  }
}

// The pause is 200 ms doubled per retry, capped at 3200 ms from retry 4 on, plus the jitter value
// modulo 100. For example, retry 0 with jitter 255 gives 200 + 55 = 255 ms. The largest count
// still gives 3200, so the doubling does not overflow. retry_backoff calls the pause callback
// exactly once, with a jitter within 0 to 99.
TEST(RetryBackoff, PauseRangesByRetryCount) {
  struct Case {
    std::uint32_t n;
    long long low;
  };
  for (const Case c : {Case{0, 200}, Case{1, 400}, Case{2, 800}, Case{3, 1600}, Case{4, 3200}, Case{9, 3200},
                       Case{0xFFFFFFFFu, 3200}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(backoff_delay(c.n, 0).count(), c.low);
    EXPECT_EQ(backoff_delay(c.n, 99).count(), c.low + 99);
    EXPECT_EQ(backoff_delay(c.n, 100).count(), c.low);
    EXPECT_EQ(backoff_delay(c.n, 255).count(), c.low + 55);
    std::vector<milliseconds> pauses;
    retry_backoff(c.n, [&](milliseconds pause) { pauses.push_back(pause); });
    ASSERT_EQ(pauses.size(), 1U);
    EXPECT_GE(pauses[0].count(), c.low);
    EXPECT_LE(pauses[0].count(), c.low + 99);
  }
}

// A Drive state wired to the fake, recording pauses and token requests instead of waiting.
struct RuleRig {
  // Every backoff pause is appended to pauses under the mutex instead of waiting.
  RuleRig() {
    DriveStateOptions options;
    options.client = server.client_settings();
    options.pause = [this](milliseconds pause) {
      std::lock_guard lock(mutex);
      pauses.push_back(pause);
    };
    state = create_google_drive_state(std::move(options)).value();
  }

  // Defaults to the fake's files endpoint. The provider records each force flag and returns
  // token-1, token-2 and so on by call count, or fails with token_error when it is set. The parser
  // accepts only bodies starting with '{', so any other 2xx body counts as invalid metadata.
  core::Result<std::string> send(DriveRequest request = {}) {
    if (request.url.empty()) request.url = server.endpoints().drive_api + "/files";
    const AccessTokenProvider provider = [this](bool force) -> core::Result<std::string> {
      forced.push_back(force);
      if (!token_error.empty()) return core::fail(token_error);
      return "token-" + std::to_string(forced.size());
    };
    return send_drive_request_as<std::string>(*state, request, provider,
                                              [](std::string_view body) -> core::Result<std::string> {
                                                if (body.empty() || body.front() != '{')
                                                  return core::fail("not a record");
                                                return std::string(body);
                                              });
  }

  // Only requests to the files endpoint count as sends.
  std::vector<testing::FakeRequest> sent() const { return server.requests_to("/drive/v3/files"); }

  FakeGoogleServer server;
  std::unique_ptr<GoogleDriveState> state;
  std::mutex mutex;
  std::vector<milliseconds> pauses;
  // One entry per token request; true when a refresh was forced.
  std::vector<bool> forced;
  // When non-empty, every token request fails with this text.
  std::string token_error;
};

// A token is requested before every send and forced only right after a 401. Transport failures and
// busy replies allow three sends in all, pausing 200 then 400 ms. The resend after a 401 has no
// pause and sits outside that count, so a 401 followed by three 503s makes four sends. A second
// 401 ends with expired authorization, and final failures and a cut body are never resent.
TEST(DriveRequestRule, RetriesTransportAndBusyFailuresAndRefreshesOnceAfter401) {
  const FakeReply ok = FakeReply::json(200, R"({"files":[]})");
  const FakeReply busy = FakeReply::json(503, "");
  const FakeReply unauthorized = FakeReply::json(401, reasons_body({"authError"}));
  FakeReply redirect;
  redirect.status = 302;
  redirect.headers.emplace_back("Location", "https://127.0.0.1:1/");
  FakeReply cut_busy = FakeReply::json(503, std::string(2000, ' '));
  cut_busy.truncate_body = true;
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::string outcome;  // the body on success, else the message
    std::vector<long long> pause_lows;
    std::vector<bool> forced;  // one entry per token request
  };
  const Case cases[] = {
      {"two send failures then 200",
       {FakeReply::dropped(), FakeReply::dropped(), ok},
       ok.body,
       {200, 400},
       {false, false, false}},
      {"three send failures",
       {FakeReply::dropped(), FakeReply::dropped(), FakeReply::dropped()},
       kDriveUnreachable,
       {200, 400},
       {false, false, false}},
      {"401 then 503 three times: four sends",
       {unauthorized, busy, busy, busy},
       kDriveBusy,
       {200, 400},
       {false, true, false, false}},
      {"401 twice", {unauthorized, unauthorized}, kDriveAuthExpired, {}, {false, true}},
      {"401 then 200", {unauthorized, ok}, ok.body, {}, {false, true}},
      {"302 is not followed or retried", {redirect}, kDriveRejected, {}, {false}},
      {"404 is final", {FakeReply::json(404, "")}, kDriveFileGone, {}, {false}},
      {"429 then 200", {FakeReply::json(429, ""), ok}, ok.body, {200}, {false, false}},
      {"2xx that is not the record", {FakeReply::json(200, "[]")}, kDriveInvalidMetadata, {}, {false}},
      {"cut body is not retried", {cut_busy}, kDriveUnreadable, {}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuleRig rig;
    for (const FakeReply& reply : c.replies) rig.server.script("/drive/v3/files", reply);
    auto result = rig.send();
    EXPECT_EQ(result.ok() ? result.value() : result.error(), c.outcome);
    // Each scripted reply is consumed by exactly one send, so the counts must match.
    EXPECT_EQ(rig.sent().size(), c.replies.size());
    ASSERT_EQ(rig.pauses.size(), c.pause_lows.size());
    for (std::size_t i = 0; i < rig.pauses.size(); ++i) {
      EXPECT_GE(rig.pauses[i].count(), c.pause_lows[i]);
      EXPECT_LE(rig.pauses[i].count(), c.pause_lows[i] + 99);
    }
    EXPECT_EQ(rig.forced, c.forced);
    const auto requests = rig.sent();
    // Send number i carries token i, showing a token is fetched for every attempt.
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].header("authorization"), "Bearer token-" + std::to_string(i + 1));
    }
  }
}

// Method, query string, resource-key header and JSON body pass through unchanged, and a JSON body
// brings a content type of application/json.
TEST(DriveRequestRule, SendsMethodHeadersAndBody) {
  RuleRig rig;
  rig.server.script("/drive/v3/files/abc", FakeReply::json(200, "{}"));
  DriveRequest request;
  request.method = "PATCH";
  request.url = rig.server.endpoints().drive_api + "/files/abc?fields=id";
  request.resource_keys = "abc/key";
  request.json_body = R"({"trashed":true})";
  ASSERT_TRUE(rig.send(request).ok());
  const auto requests = rig.server.requests_to("/drive/v3/files/abc");
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].query, "fields=id");
  EXPECT_EQ(requests[0].header("x-goog-drive-resource-keys"), "abc/key");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"trashed":true})");
}

// A failing token provider ends the request with its message unchanged, before any send or pause.
TEST(DriveRequestRule, ATokenFailureEndsTheRequestUnsent) {
  RuleRig rig;
  rig.token_error = "Google Drive is not connected.";
  auto result = rig.send();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), rig.token_error);
  EXPECT_TRUE(rig.server.requests().empty());
  EXPECT_TRUE(rig.pauses.empty());
}

}  // namespace
}  // namespace quillmere::drive

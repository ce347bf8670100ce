/*
 * Exercises the token-endpoint helpers against a scripted fake server, checking both what they
 * return and what reached the server. Each TokenRig pairs a fresh FakeGoogleServer with an HTTPS
 * client built from that server's settings, and records every pause the retry loop asks for
 * instead of sleeping. The tables script one reply per request they expect, so the count of
 * requests the server saw shows how many attempts were made. Other tests check the form body and
 * headers sent, the revocation result and the one-day cap on access-token deadlines.
 */
#include "drive/token_endpoint.h"

#include <gtest/gtest.h>

#include "fake_google_server.h"

namespace quillmere::drive {
namespace {

using std::chrono::milliseconds;
using testing::FakeGoogleServer;
using testing::FakeReply;

struct TokenRig {
  FakeGoogleServer server;
  // Members are built in declaration order, so the server already exists when its client settings
  // are read here.
  std::shared_ptr<HttpsClient> client = HttpsClient::create(server.client_settings()).value();
  std::vector<milliseconds> pauses;
  // The lambda captures this, so a copied or moved rig would still record into the original's
  // pauses; each test keeps its rig in place.
  RetryPause pause = [this](milliseconds p) { pauses.push_back(p); };
};

TEST(TokenRequest, RetriesOnlyWithoutAnswerOrOn5xx) {
  const FakeReply valid = FakeReply::json(200, R"({"access_token":"at","expires_in":3599,"token_type":"Bearer"})");
  const FakeReply busy = FakeReply::json(503, "");
  const FakeReply refused = FakeReply::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})");
  FakeReply cut = valid;
  cut.truncate_body = true;
  using K = TokenOutcomeKind;
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    TokenOutcomeKind kind;
    // Lower bound in milliseconds of each requested pause; the loop below accepts up to 99 above
    // it, so 200 means a pause from 200 to 299.
    std::vector<long long> pause_lows;
  };
  // Together the cases allow at most three attempts and retry only after a dropped reply or a 5xx,
  // while a 5xx on the third attempt is read like any other error body. The error code must be
  // exactly invalid_grant, in lower case and given once. A 200 needs a string access_token, a
  // non-negative whole expires_in, no repeated member and nothing after the object.
  const Case cases[] = {
      {"503, 503, 200", {busy, busy, valid}, K::success, {200, 400}},
      {"503 three times", {busy, busy, busy}, K::failure, {200, 400}},
      {"three send failures",
       {FakeReply::dropped(), FakeReply::dropped(), FakeReply::dropped()},
       K::failure,
       {200, 400}},
      {"send failure then 200", {FakeReply::dropped(), valid}, K::success, {200}},
      {"503, 503, invalid_grant", {busy, busy, refused}, K::grant_refused, {200, 400}},
      {"5xx on the last attempt is read as an error",
       {busy, busy, FakeReply::json(500, R"({"error":"invalid_grant"})")},
       K::grant_refused,
       {200, 400}},
      {"429 invalid_grant", {FakeReply::json(429, R"({"error":"invalid_grant"})")}, K::grant_refused, {}},
      {"429 other", {FakeReply::json(429, "slow down")}, K::failure, {}},
      {"400 invalid_grant with description", {refused}, K::grant_refused, {}},
      {"400 INVALID_GRANT", {FakeReply::json(400, R"({"error":"INVALID_GRANT"})")}, K::failure, {}},
      {"400 without error", {FakeReply::json(400, R"({"error_description":"x"})")}, K::failure, {}},
      {"400 not JSON", {FakeReply::json(400, "<html>")}, K::failure, {}},
      {"400 error given twice",
       {FakeReply::json(400, R"({"error":"invalid_grant","error":"invalid_grant"})")},
       K::failure,
       {}},
      {"200 without expires_in", {FakeReply::json(200, R"({"access_token":"at"})")}, K::failure, {}},
      {"200 expires_in as text",
       {FakeReply::json(200, R"({"access_token":"at","expires_in":"3599"})")},
       K::failure,
       {}},
      {"200 expires_in fraction",
       {FakeReply::json(200, R"({"access_token":"at","expires_in":3599.5})")},
       K::failure,
       {}},
      {"200 expires_in negative", {FakeReply::json(200, R"({"access_token":"at","expires_in":-1})")}, K::failure, {}},
      {"200 access_token null", {FakeReply::json(200, R"({"access_token":null,"expires_in":1})")}, K::failure, {}},
      {"200 scope of wrong type",
       {FakeReply::json(200, R"({"access_token":"a","expires_in":1,"scope":1})")},
       K::failure,
       {}},
      {"200 duplicate member",
       {FakeReply::json(200, R"({"access_token":"a","access_token":"b","expires_in":1})")},
       K::failure,
       {}},
      {"200 trailing data", {FakeReply::json(200, R"({"access_token":"a","expires_in":1} x)")}, K::failure, {}},
      {"200 with a NUL and more after the object",
       {FakeReply::json(200, std::string(R"({"access_token":"t","expires_in":1})") + '\0' + R"({"x":)")},
       K::failure,
       {}},
      {"200 cut short", {cut}, K::failure, {}},
      {"302", {FakeReply::json(302, "")}, K::failure, {}},
  };
  // A fresh rig per case keeps scripted replies, recorded requests and pauses from leaking between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenRig rig;
    for (const FakeReply& reply : c.replies) rig.server.script("/token", reply);
    const TokenOutcome outcome = request_google_token(
        *rig.client, {{"client_id", "id"}, {"refresh_token", "r t"}, {"grant_type", "refresh_token"}}, rig.pause);
    EXPECT_EQ(outcome.kind, c.kind);
    // Equal counts show that every scripted reply was used and that no extra attempt was made.
    EXPECT_EQ(rig.server.requests_to("/token").size(), c.replies.size());
    ASSERT_EQ(rig.pauses.size(), c.pause_lows.size());
    for (std::size_t i = 0; i < rig.pauses.size(); ++i) {
      EXPECT_GE(rig.pauses[i].count(), c.pause_lows[i]);
      EXPECT_LE(rig.pauses[i].count(), c.pause_lows[i] + 99);
    }
  }
}

// The second reply gives null for each optional member. The first also carries an id_token object
// that no assertion reads, and the request still succeeds.
TEST(TokenRequest, PostsTheFormAndReadsTheTokens) {
  TokenRig rig;
  rig.server.script("/token", FakeReply::json(200, R"({"access_token":"at","expires_in":3599,"refresh_token":"rt",)"
                                                   R"("token_type":"Bearer","scope":"a b","id_token":{"x":1}})"));
  rig.server.script("/token", FakeReply::json(200, R"({"access_token":"at2","expires_in":10,"refresh_token":null,)"
                                                   R"("token_type":null,"scope":null})"));
  const TokenOutcome full = request_google_token(
      *rig.client, {{"client_id", "id"}, {"code", "4/x y"}, {"redirect_uri", "http://127.0.0.1:5/oauth2/callback"}},
      rig.pause);
  ASSERT_EQ(full.kind, TokenOutcomeKind::success);
  EXPECT_EQ(full.response.access_token, "at");
  EXPECT_EQ(full.response.expires_in, 3599U);
  EXPECT_EQ(full.response.refresh_token, "rt");
  EXPECT_EQ(full.response.token_type, "Bearer");
  EXPECT_EQ(full.response.scope, "a b");

  const TokenOutcome bare = request_google_token(*rig.client, {{"client_id", "id"}}, rig.pause);
  ASSERT_EQ(bare.kind, TokenOutcomeKind::success);
  // Members given as null leave the optional fields empty.
  EXPECT_FALSE(bare.response.refresh_token || bare.response.token_type || bare.response.scope);

  const auto sent = rig.server.requests_to("/token");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].header("content-type"), "application/x-www-form-urlencoded");
  // The pairs are sent in the given order and joined by &, with / as %2F, : as %3A and a space as
  // +, so 4/x y becomes 4%2Fx+y.
  EXPECT_EQ(sent[0].body, "client_id=id&code=4%2Fx+y&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Foauth2%2Fcallback");
  // The client id travels only in the form; no authorization header is sent.
  EXPECT_FALSE(sent[0].header("authorization").has_value());
}

// revoke_google_token returns true unless the server answers 200; a 400, a redirect or no answer
// all count as not confirmed.
TEST(Revocation, TrueWhenNotConfirmed) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool not_confirmed;
  };
  const Case cases[] = {
      {"200", FakeReply::json(200, ""), false},
      {"400", FakeReply::json(400, R"({"error":"invalid_token"})"), true},
      {"302", FakeReply::json(302, ""), true},
      {"no answer", FakeReply::dropped(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenRig rig;
    rig.server.script("/revoke", c.reply);
    EXPECT_EQ(revoke_google_token(*rig.client, "1//tok/en"), c.not_confirmed);
    const auto sent = rig.server.requests_to("/revoke");
    ASSERT_EQ(sent.size(), 1U);  // never retried
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, "token=1%2F%2Ftok%2Fen");
  }
}

TEST(AccessTokenDeadline, CappedAtOneDay) {
  const auto now = std::chrono::steady_clock::now();
  using std::chrono::seconds;
  EXPECT_EQ(access_token_deadline(3599, now), now + seconds(3599));
  EXPECT_EQ(access_token_deadline(86'400, now), now + seconds(86'400));
  EXPECT_EQ(access_token_deadline(172'800, now), now + seconds(86'400));
  // The largest input still gives now plus one day, so the cap holds without the time wrapping.
  EXPECT_EQ(access_token_deadline(UINT64_MAX, now), now + seconds(86'400));
  EXPECT_EQ(access_token_deadline(0, now), now);
}

}  // namespace
}  // namespace quillmere::drive

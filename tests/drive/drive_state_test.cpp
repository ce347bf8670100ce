/*
 * Checks the shared Drive state and its HTTPS client against a local fake Google server.
 * create_google_drive_state builds a state that holds the client plus the authorization and the
 * scan index. Each of the last two sits behind its own lock, reached through with(), which returns
 * a result and reports a lock left unusable by an earlier throw. The client tests cover connection
 * reuse, the protocol offer, redirects, schemes, timeouts and cut bodies, the no-resend rule,
 * certificate trust and use from several threads.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "drive/drive_state.h"
#include "drive/https_client.h"
#include "fake_google_server.h"

namespace quillmere::drive {
namespace {

using testing::FakeGoogleServer;
using testing::FakeReply;

// Turns a creation failure into a test failure carrying its message before the client is returned.
std::shared_ptr<HttpsClient> client_for(HttpsClientSettings settings) {
  auto client = HttpsClient::create(std::move(settings));
  EXPECT_TRUE(client.ok()) << (client.ok() ? "" : client.error());
  return client.value();
}

// The fake's settings include a CA bundle for its test authority, which the trust test removes.
std::shared_ptr<HttpsClient> client_for(const FakeGoogleServer& server) { return client_for(server.client_settings()); }

// Only the URL is set; method and other members keep their defaults.
HttpRequest get(const FakeGoogleServer& server, const std::string& path) {
  HttpRequest request;
  request.url = server.base_url() + path;
  return request;
}

// Creating a state must not open a connection. Credentials are loaded later, as credential_loaded
// records, and the index starts empty.
TEST(DriveState, StartsEmptyWithoutTouchingTheNetwork) {
  FakeGoogleServer server;
  DriveStateOptions options;
  options.client = server.client_settings();
  auto state = create_google_drive_state(std::move(options));
  ASSERT_TRUE(state.ok());
  auto authorization = (*state)->authorization.with([](DriveAuthorization& a) {
    EXPECT_FALSE(a.credential.has_value());
    EXPECT_FALSE(a.access_token.has_value());
    EXPECT_FALSE(a.credential_loaded);
  });
  EXPECT_TRUE(authorization.ok());
  EXPECT_TRUE((*state)->scan_index.with([](DriveScanIndex& i) { EXPECT_TRUE(i.entries.empty()); }).ok());
  EXPECT_EQ(server.connection_count(), 0U);
}

TEST(DriveState, ProductionStateUsesGoogleEndpoints) {
  auto state = create_google_drive_state();
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ((*state)->client->endpoints().token, "https://oauth2.googleapis.com/token");
  EXPECT_EQ((*state)->client->endpoints().revocation, "https://oauth2.googleapis.com/revoke");
  EXPECT_EQ((*state)->client->endpoints().authorization, "https://accounts.google.com/o/oauth2/v2/auth");
}

// After a callback throws inside with(), the scan index lock stays poisoned, so invalidation
// returns an error instead of clearing. The authorization lock is separate and keeps working.
TEST(DriveState, InvalidateEmptiesTheIndexUntilItsLockIsPoisoned) {
  auto state = create_google_drive_state();
  ASSERT_TRUE(state.ok());
  GoogleDriveState& s = **state;
  EXPECT_TRUE(invalidate_drive_scan_index(s).ok());  // empty stays empty
  ASSERT_TRUE(s.scan_index.with([](DriveScanIndex& i) { i.entries["id"] = {"file", "3", std::nullopt}; }).ok());
  EXPECT_TRUE(invalidate_drive_scan_index(s).ok());
  EXPECT_TRUE(s.scan_index.with([](DriveScanIndex& i) { EXPECT_TRUE(i.entries.empty()); }).ok());

  EXPECT_THROW((void)s.scan_index.with([](DriveScanIndex&) { throw std::runtime_error("fault"); }), std::runtime_error);
  auto result = invalidate_drive_scan_index(s);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "The Google Drive scan index is unavailable");
  EXPECT_TRUE(s.authorization.with([](DriveAuthorization&) {}).ok());  // the other lock is untouched
}

// Two requests on one client share one connection, each carries the fixed user agent, and every
// TLS handshake offers only http/1.1 through ALPN.
TEST(HttpsClient, SendsItsUserAgentOverHttp11AndReusesTheConnection) {
  FakeGoogleServer server;
  server.script("/a", FakeReply::json(200, R"({"ok":true})"));
  server.script("/b", FakeReply::json(204, ""));
  auto client = client_for(server);
  auto first = client->send(get(server, "/a"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, R"({"ok":true})");
  EXPECT_TRUE(first->body_complete);
  auto second = client->send(get(server, "/b"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->status, 204);

  EXPECT_EQ(server.connection_count(), 1U);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].header("user-agent"), "Quillmere/0.1.0");
  ASSERT_FALSE(server.offered_alpn().empty());
  for (const auto& offered : server.offered_alpn()) {
    EXPECT_EQ(offered, std::vector<std::string>{"http/1.1"});
  }
}

// A 302 reaches the caller as an ordinary reply, and only the first request ever arrives at the
// server.
TEST(HttpsClient, ReturnsRedirectsWithoutFollowingThem) {
  FakeGoogleServer server;
  FakeReply redirect;
  redirect.status = 302;
  redirect.headers.emplace_back("Location", server.base_url() + "/elsewhere");
  server.script("/start", redirect);
  auto reply = client_for(server)->send(get(server, "/start"));
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status, 302);
  EXPECT_EQ(server.requests().size(), 1U);
}

// Plain http, other schemes and unparsable URLs all fail before any connection opens.
TEST(HttpsClient, RefusesOtherSchemesBeforeAnyTraffic) {
  FakeGoogleServer server;
  auto client = client_for(server);
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(server.port()) + "/token",
                                 "ftp://127.0.0.1:" + std::to_string(server.port()) + "/", std::string("not a url")}) {
    SCOPED_TRACE(url);
    HttpRequest request;
    request.url = url;
    EXPECT_FALSE(client->send(request).ok());
  }
  EXPECT_EQ(server.connection_count(), 0U);
}

// The 300 ms timeout makes the 30-second delay fail as no reply, just like a dropped connection. A
// body cut after the headers is instead a success with body_complete false, so callers can tell
// the two apart.
TEST(HttpsClient, DistinguishesNoReplyFromACutBody) {
  FakeGoogleServer server;
  auto settings = server.client_settings();
  settings.request_timeout = std::chrono::milliseconds(300);
  auto client = client_for(settings);

  server.script("/drop", FakeReply::dropped());
  EXPECT_FALSE(client->send(get(server, "/drop")).ok());

  FakeReply slow = FakeReply::json(200, "{}");
  slow.delay = std::chrono::seconds(30);
  server.script("/slow", slow);
  EXPECT_FALSE(client->send(get(server, "/slow")).ok());

  FakeReply cut = FakeReply::json(200, std::string(4096, 'x'));
  cut.truncate_body = true;
  server.script("/cut", cut);
  auto reply = client->send(get(server, "/cut"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_FALSE(reply->body_complete);
}

// The HTTP library on its own would send a request again, at once, when a kept-open connection
// closes before any reply byte; the caller decides about resending, so that counts as no reply.
TEST(HttpsClient, NeverResendsOnItsOwnAndOpensANewConnectionWhenAsked) {
  FakeGoogleServer server;
  server.set_handler([](const testing::FakeRequest&) { return FakeReply::json(200, "{}"); });
  // The server drops one request to /b that arrives on a reused connection, closing it without
  // replying.
  server.drop_kept_open("/b", 1);
  auto client = client_for(server);
  ASSERT_TRUE(client->send(get(server, "/a")).ok());
  EXPECT_FALSE(client->send(get(server, "/b")).ok());
  // Only one /b request arrived, on the reused connection, so the client did not send it again.
  auto sent = server.requests_to("/b");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_TRUE(sent[0].kept_open);
  ASSERT_TRUE(client->send(get(server, "/a")).ok());

  // fresh_connection forces a new connection, so the drop rule for reused connections does not
  // apply and one more connection is counted.
  HttpRequest fresh = get(server, "/b");
  fresh.fresh_connection = true;
  server.drop_kept_open("/b", 1);
  const auto connections = server.connection_count();
  ASSERT_TRUE(client->send(fresh).ok());
  EXPECT_EQ(server.connection_count(), connections + 1);
  sent = server.requests_to("/b");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_FALSE(sent[1].kept_open);
}

TEST(HttpsClient, RejectsAServerItDoesNotTrust) {
  FakeGoogleServer server;
  auto settings = server.client_settings();
  settings.ca_bundle_pem.reset();  // the system store does not know the test authority
  auto reply = client_for(settings)->send(get(server, "/a"));
  EXPECT_FALSE(reply.ok());
  // Verification fails during the handshake, so the server never reads a request.
  EXPECT_TRUE(server.requests().empty());
}

// Eight threads send five requests each through one client. Each thread's last body must echo its
// own path, so replies never cross between threads, and all 40 requests arrive.
TEST(HttpsClient, ServesSeveralThreadsAtOnce) {
  FakeGoogleServer server;
  server.set_handler([](const testing::FakeRequest& request) { return FakeReply::json(200, request.path); });
  auto client = client_for(server);
  std::vector<std::thread> threads;
  std::vector<std::string> bodies(8);
  for (std::size_t t = 0; t < bodies.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto reply = client->send(get(server, "/t" + std::to_string(t)));
        if (reply.ok()) bodies[t] = reply->body;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < bodies.size(); ++t) EXPECT_EQ(bodies[t], "/t" + std::to_string(t));
  EXPECT_EQ(server.requests().size(), 40U);
}

}  // namespace
}  // namespace quillmere::drive

/*
 * Drives the loopback OAuth callback receiver the way a browser would. Each Wait opens a listener
 * and runs receive_oauth_callback on its own thread with the expected state. The tests then send
 * raw HTTP over fresh loopback sockets and check two things: the reply, reduced to its status line
 * and page text, and whether the wait has ended. Unusable requests are answered while the wait
 * goes on. An accepted code or a Google error ends the wait and closes the listener. Connection
 * count, per-read timeout and overall deadline are set through CallbackLimits. The peer address
 * filter and the parameter validator are checked directly.
 */
#include "drive/oauth_callback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "drive/authorization.h"

namespace quillmere::drive {
namespace {

// Cases below change only its last byte or add a suffix to it, so the receiver must compare the
// whole value exactly.
const std::string kState = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ";  // 43 characters
constexpr const char* kInvalid = "Invalid callback";

// A wait running on its own thread, as the sign-in runs it on the blocking pool.
struct Wait {
  // The port is read before the listener is moved into the lambda, so tests can connect after
  // construction. std::launch::async forces a separate thread, so the receiver is already waiting
  // while the test sends.
  explicit Wait(CallbackLimits limits = {}) {
    auto listener = CallbackListener::open();
    EXPECT_TRUE(listener.ok());
    port = listener->port();
    result = std::async(std::launch::async, [l = std::move(listener).value(), limits]() mutable {
      return receive_oauth_callback(std::move(l), kState, limits);
    });
  }
  // The outcome: the code, or the message.
  std::string outcome() {
    // Blocks until the receiver returns. A future can be read only once, so each Wait gives one
    // outcome.
    auto r = result.get();
    return r.ok() ? "code:" + r.value() : r.error();
  }
  // A zero wait polls the future without blocking.
  bool finished() { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  std::uint16_t port = 0;
  std::future<core::Result<std::string>> result;
};

// Returns -1 when nothing accepts the connection; tests use that to show the listener is closed.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval guard{20, 0};  // a test that would hang fails instead
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  return fd;
}

// Reads until the peer closes, an error occurs, or the 20-second receive timeout makes recv fail.
std::string read_to_end(int fd) {
  std::string reply;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  return reply;
}

// Sends `request` on a fresh connection (closing our side after it when asked) and returns the reply.
std::string round_trip(std::uint16_t port, const std::string& request, bool close_after = false) {
  const int fd = connect_to(port);
  if (fd < 0) return "connect failed";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Half-closing the write side sends end of input while the reply can still be read. The
  // empty-request and unterminated-head cases depend on this.
  if (close_after) ::shutdown(fd, SHUT_WR);
  std::string reply = read_to_end(fd);
  ::close(fd);
  return reply;
}

// Reduces a reply to the status line and the text between the first "<p>" and the last "</p>". For
// example, a 404 reply whose page holds "<p>Not found</p>" becomes "HTTP/1.1 404 Not Found | Not
// found". If any marker is missing, the raw reply is returned after "unparsed: " so a failed
// comparison shows the bytes.
std::string status_and_page(const std::string& reply) {
  const std::size_t line_end = reply.find("\r\n");
  const std::size_t p = reply.find("<p>");
  const std::size_t end = reply.rfind("</p>");
  if (line_end == std::string::npos || p == std::string::npos || end == std::string::npos) return "unparsed: " + reply;
  return reply.substr(0, line_end) + " | " + reply.substr(p + 3, end - p - 3);
}

// A minimal HTTP/1.1 request with only a Host header.
std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }
std::string callback(const std::string& query) { return get("/oauth2/callback?" + query); }

TEST(OAuthCallback, OpensOnLoopbackWithAPort) {
  auto listener = CallbackListener::open();
  ASSERT_TRUE(listener.ok());
  // The port is chosen by the system, so it is checked only for being nonzero and for appearing in
  // the redirect URI.
  EXPECT_NE(listener->port(), 0);
  EXPECT_EQ(format_redirect_uri(listener->port()),
            "http://127.0.0.1:" + std::to_string(listener->port()) + "/oauth2/callback");
}

TEST(OAuthCallback, UnusableRequestsAreAnsweredAndTheWaitGoesOn) {
  CallbackLimits limits;
  // Raised from the default cap so that all the cases fit in one wait; the thirty-third-connection
  // test shows the default allows 32.
  limits.max_connections = 1000;
  Wait wait(limits);
  std::string wrong_last = kState;
  wrong_last.back() = 'R';
  struct Case {
    const char* name;
    std::string request;
    std::string expected;
    bool close_after = false;
  };
  // Requests whose path does not match exactly get 404. A matching path with a bad query, method,
  // version or head gets 400.
  const std::string bad = "HTTP/1.1 400 Bad Request | Invalid callback";
  const std::string not_found = "HTTP/1.1 404 Not Found | Not found";
  // A percent-escaped path letter is not matched, yet an escaped dot inside a dot segment is
  // accepted in the next test. Codes are limited to 2,048 bytes, and the head limit is tested with
  // a header of about 16,400 bytes.
  const Case cases[] = {
      {"favicon", get("/favicon.ico"), not_found},
      {"trailing slash", get("/oauth2/callback/?code=c&state=" + kState), not_found},
      {"path case", get("/OAUTH2/callback?code=c&state=" + kState), not_found},
      {"escaped path letter", get("/oauth2/%63allback?code=c&state=" + kState), not_found},
      {"missing state", callback("code=c"), bad},
      {"wrong state", callback("code=c&state=nope"), bad},
      {"state differs in its last byte", callback("code=c&state=" + wrong_last), bad},
      {"state repeated", callback("code=c&state=" + kState + "&state=" + kState), bad},
      {"state with a suffix", callback("code=c&state=" + kState + "x"), bad},
      {"error with a wrong state", callback("error=access_denied&state=nope"), bad},
      {"code of 2,049 bytes", callback("code=" + std::string(2049, 'c') + "&state=" + kState), bad},
      {"empty code", callback("code=&state=" + kState), bad},
      {"code holding a tab", callback("code=a%09b&state=" + kState), bad},
      {"code holding DEL", callback("code=a%7Fb&state=" + kState), bad},
      {"code holding U+0085", callback("code=a%C2%85b&state=" + kState), bad},
      {"two codes", callback("code=a&code=b&state=" + kState), bad},
      {"code and error", callback("code=a&error=access_denied&state=" + kState), bad},
      {"two errors", callback("error=a&error=b&state=" + kState), bad},
      {"neither", callback("state=" + kState), bad},
      {"POST", "POST /oauth2/callback?code=c&state=" + kState + " HTTP/1.1\r\n\r\n", bad},
      {"lower-case get", "get /oauth2/callback?code=c&state=" + kState + " HTTP/1.1\r\n\r\n", bad},
      {"HTTP/1.0 after two spaces", "GET /oauth2/callback?code=c&state=" + kState + "  HTTP/1.0\r\n\r\n", bad},
      {"HTTP/2", "GET /oauth2/callback?code=c&state=" + kState + " HTTP/2\r\n\r\n", bad},
      {"no version", "GET /oauth2/callback?code=c&state=" + kState + "\r\n\r\n", bad},
      {"GET alone", "GET\r\n\r\n", bad},
      {"empty request line", "\r\n\r\n", bad},
      {"nothing, then closed", "", bad, true},
      {"absolute target", "GET http://127.0.0.1/oauth2/callback?code=c&state=" + kState + " HTTP/1.1\r\n\r\n", bad},
      {"not UTF-8", callback("code=\xff&state=" + kState), bad},
      {"UTF-8 broken after the head", callback("code=c&state=" + kState) + "\xc3", bad},
      {"head too long", "GET /favicon.ico HTTP/1.1\r\nX: " + std::string(16'400, 'x') + "\r\n\r\n", bad},
      {"head never ends", "GET /favicon.ico HTTP/1.1\r\nX: " + std::string(17'000, 'x'), bad},
  };
  // Every case must leave the wait running. The valid callback afterwards then ends it, which
  // shows that none of these requests used up the wait.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_and_page(round_trip(wait.port, c.request, c.close_after)), c.expected);
    EXPECT_FALSE(wait.finished());
  }
  // The slash in the code is sent unescaped and comes back unchanged.
  EXPECT_EQ(status_and_page(round_trip(wait.port, callback("code=4/0Ab&state=" + kState))),
            "HTTP/1.1 200 OK | Authorization received. Return to Quillmere while it finishes connecting.");
  EXPECT_EQ(wait.outcome(), "code:4/0Ab");
}

// Each case needs a fresh Wait because each one ends its wait. An error callback is answered with
// 400 yet still ends the wait, and only the exact lower-case error names get their own message.
TEST(OAuthCallback, AcceptedCallbacksEndTheWait) {
  struct Case {
    const char* name;
    std::string request;
    std::string outcome;
    std::string reply;
    bool close_after = false;
  };
  const std::string ok = "HTTP/1.1 200 OK | Authorization received. Return to Quillmere while it finishes connecting.";
  const std::string refused = "HTTP/1.1 400 Bad Request | Google Drive was not connected. You can close this tab.";
  const std::string q = "?code=c&state=" + kState;
  const std::string code_2048(2048, 'k');
  // The escaped-state case writes the final "Q" of kState as "%51", so it matches only after
  // percent-decoding. An invalid UTF-8 escape becomes U+FFFD rather than being refused.
  const Case cases[] = {
      {"HTTP/1.0 with single spaces", "GET /oauth2/callback" + q + " HTTP/1.0\r\n\r\n", "code:c", ok},
      {"two spaces before HTTP/1.1", "GET  /oauth2/callback" + q + "  HTTP/1.1 extra\r\n\r\n", "code:c", ok},
      {"Unicode white space", "GET\u00a0/oauth2/callback" + q + "\u3000HTTP/1.1\r\n\r\n", "code:c", ok},
      {"dot segments", get("/x/../oauth2/./%2E/callback" + q), "code:c", ok},
      {"backslashes", get("/oauth2\\callback" + q), "code:c", ok},
      {"fragment dropped", get("/oauth2/callback" + q + "#code=d"), "code:c", ok},
      {"parameters in any order", callback("state=" + kState + "&x=1&&code=c"), "code:c", ok},
      {"head closed without a blank line", "GET /oauth2/callback" + q + " HTTP/1.1\r\nHost: x", "code:c", ok, true},
      {"code of 2,048 bytes", callback("code=" + code_2048 + "&state=" + kState), "code:" + code_2048, ok},
      {"escaped space", callback("code=a%20b&state=" + kState), "code:a b", ok},
      {"plus as space", callback("code=a+b&state=" + kState), "code:a b", ok},
      {"escaped state", callback("code=c&state=" + kState.substr(0, 42) + "%" + "51"), "code:c", ok},
      {"invalid UTF-8 escape replaced", callback("code=a%FFb&state=" + kState), "code:a\uFFFDb", ok},
      {"access_denied", callback("error=access_denied&state=" + kState), "Google Drive connection was cancelled.",
       refused},
      {"admin_policy_enforced", callback("error=admin_policy_enforced&state=" + kState),
       "Your Google Workspace administrator has blocked this Drive permission.", refused},
      {"other error", callback("error=Access_Denied&state=" + kState),
       "Google did not authorize Drive access for Quillmere.", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wait wait;
    EXPECT_EQ(status_and_page(round_trip(wait.port, c.request, c.close_after)), c.reply);
    EXPECT_EQ(wait.outcome(), c.outcome);
    // After the outcome, the listener no longer accepts connections.
    EXPECT_EQ(connect_to(wait.port), -1);  // the listener is closed
  }
}

// Checks the complete reply: status line, each header in order, a Content-Length equal to the page
// size, and the page.
TEST(OAuthCallback, ReplyIsWrittenByteForByte) {
  Wait wait;
  const std::string page = R"(<!doctype html><meta charset="utf-8"><title>Quillmere</title><p>Not found</p>)";
  EXPECT_EQ(round_trip(wait.port, get("/favicon.ico")),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/html; charset=utf-8\r\n"
            "Content-Length: " +
                std::to_string(page.size()) +
                "\r\n"
                "Cache-Control: no-store\r\n"
                "Content-Security-Policy: default-src 'none'\r\n"
                "Referrer-Policy: no-referrer\r\n"
                "X-Content-Type-Options: nosniff\r\n"
                "Connection: close\r\n"
                "\r\n" +
                page);
  // Ends the wait with an error callback. Otherwise the std::async future, whose destructor waits
  // for its thread, would sit out the receiver's deadline.
  round_trip(wait.port, callback("error=x&state=" + kState));
  wait.outcome();
}

// curl builds the request. "%2F" and "+" in the code decode to "/" and a space, and the extra
// scope parameter is ignored.
TEST(OAuthCallback, CurlAsTheBrowser) {
  Wait wait;
  const std::string command = "curl -s -i 'http://127.0.0.1:" + std::to_string(wait.port) +
                              "/oauth2/callback?state=" + kState + "&code=4%2F0A+b&scope=x'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string reply;
  char buffer[1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) reply.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(status_and_page(reply),
            "HTTP/1.1 200 OK | Authorization received. Return to Quillmere while it finishes connecting.");
  EXPECT_EQ(wait.outcome(), "code:4/0A b");
}

// The silent connection gets its 400 once the 200 ms read timeout passes, and the wait goes on.
// Only the later valid callback ends it.
TEST(OAuthCallback, SilentPeerGetsItsReplyAfterTheReadTimeOut) {
  CallbackLimits limits;
  limits.read_timeout = std::chrono::milliseconds(200);
  Wait wait(limits);
  const int silent = connect_to(wait.port);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(status_and_page(read_to_end(silent)), "HTTP/1.1 400 Bad Request | Invalid callback");
  ::close(silent);
  round_trip(wait.port, callback("code=c&state=" + kState));
  EXPECT_EQ(wait.outcome(), "code:c");
}

// With default limits, the 32 served connections use up the allowance. The wait then ends as timed
// out and the listener closes, so the next connect fails.
TEST(OAuthCallback, TheThirtyThirdConnectionIsNeverAccepted) {
  Wait wait;
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(status_and_page(round_trip(wait.port, get("/favicon.ico"))), "HTTP/1.1 404 Not Found | Not found");
  }
  EXPECT_EQ(wait.outcome(), kCallbackTimedOut);
  EXPECT_EQ(connect_to(wait.port), -1);
}

// First, a 300 ms deadline with no connection at all ends as timed out. Then, with a one-hour read
// timeout, the deadline still cuts the silent read short, and that peer still gets a 400 reply.
TEST(OAuthCallback, TheDeadlineEndsTheWaitEvenDuringASlowRead) {
  CallbackLimits limits;
  limits.deadline = std::chrono::milliseconds(300);
  EXPECT_EQ(Wait(limits).outcome(), kCallbackTimedOut);

  limits.read_timeout = std::chrono::hours(1);
  Wait slow(limits);
  const int silent = connect_to(slow.port);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(status_and_page(read_to_end(silent)), "HTTP/1.1 400 Bad Request | Invalid callback");
  ::close(silent);
  EXPECT_EQ(slow.outcome(), kCallbackTimedOut);
}

TEST(OAuthCallback, OnlyIpv4LoopbackPeersAreServed) {
  struct Case {
    const char* address;
    bool allowed;
  };
  for (const Case c : {Case{"127.0.0.1", true}, Case{"127.255.255.254", true}, Case{"10.0.0.1", false},
                       Case{"128.0.0.1", false}, Case{"0.0.0.0", false}}) {
    SCOPED_TRACE(c.address);
    sockaddr_storage peer{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(peer);
    v4.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, c.address, &v4.sin_addr), 1);
    EXPECT_EQ(callback_peer_allowed(peer), c.allowed);
  }
  // IPv6 loopback and IPv4-mapped loopback are both refused; only AF_INET peers can pass.
  for (const char* address : {"::1", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(address);
    sockaddr_storage peer{};
    auto& v6 = reinterpret_cast<sockaddr_in6&>(peer);
    v6.sin6_family = AF_INET6;
    ASSERT_EQ(::inet_pton(AF_INET6, address, &v6.sin6_addr), 1);
    EXPECT_FALSE(callback_peer_allowed(peer));
  }
}

TEST(OAuthCallback, ValidCallbackParameter) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Per these cases, a value needs 1 to 2,048 bytes and may hold no C0 control (tab included), no
  // DEL and no C1 control (U+0080 to U+009F, written C2 80 to C2 9F in UTF-8). No-break space
  // U+00A0 is allowed. The last case is 1,023 + 2 + 1,023 = 2,048 bytes with a two-byte letter in
  // the middle, so the limit counts bytes.
  const Case cases[] = {
      {"a", true},
      {std::string(2048, 'a'), true},
      {std::string(2049, 'a'), false},
      {"", false},
      {"a b", true},
      {"a\tb", false},
      {"a\x1f", false},
      {"a\x7f", false},
      {"\xc2\x80", false},
      {"\xc2\x9f", false},
      {"\xc2\xa0", true},
      {std::string(1023, 'a') + std::string(1, '\xc3') + "\xa9" + std::string(1023, 'a'), true},
  };
  for (const Case& c : cases) {
    // Traces by size because some texts hold bytes that would not print readably.
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(valid_callback_parameter(c.text), c.valid);
  }
}

}  // namespace
}  // namespace quillmere::drive

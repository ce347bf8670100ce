#include "drive/oauth_callback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "core/utf8.h"
#include "drive/authorization.h"
#include "drive/unicode_text.h"

namespace quillmere::drive {
namespace {

using Clock = std::chrono::steady_clock;

// read_request_head gives up once the received text passes this many bytes, whether or not the
// head has ended.
constexpr std::size_t kMaxRequestBytes = 16'383;
constexpr std::size_t kReadChunkBytes = 1'024;
// valid_callback_parameter refuses codes longer than this.
constexpr std::size_t kMaxCodeBytes = 2'048;

constexpr const char* kRequestRejected = "Request rejected";
constexpr const char* kNotFound = "Not found";
constexpr const char* kInvalidCallback = "Invalid callback";
constexpr const char* kCodeReceived = "Authorization received. Return to Quillmere while it finishes connecting.";
constexpr const char* kNotConnected = "Google Drive was not connected. You can close this tab.";

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    // Take in what the peer already sent before closing, so the close does not reset the
    // connection and destroy the reply before the peer has read it.
    char sink[4096];
    // At most 16 non-blocking reads of 4096 bytes (64 KiB) are drained. The loop stops at the
    // first read that returns 0, fails, or would block.
    for (int i = 0; i < 16 && ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }

// '/', '\\' and '%' are not in this set. Separators are handled before this test, and existing
// escapes pass through unchanged, so "%2e" can still be read as a dot segment.
bool is_path_encoded(unsigned char c) {
  return c < 0x20 || c > 0x7E || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' ||
         c == '{' || c == '}';
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only ASCII letters are folded, so "%2E" and "%2e" compare equal.
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  // ".%2e" and "%2e." cover a double dot with either of its dots escaped.
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

struct ParsedTarget {
  std::string path;
  std::string_view query;
};

// The path and query of "http://127.0.0.1" joined with `target` (which begins with "/") under the
// URL standard's rules for a special scheme: "\" separates like "/", dot segments (also written
// as %2e) are resolved, the fragment is dropped.
ParsedTarget parse_callback_target(std::string_view target) {
  // Trailing controls and spaces are stripped first, e.g. "/cb\t" becomes "/cb".
  while (!target.empty() && is_c0_control_or_space(static_cast<unsigned char>(target.back()))) {
    target.remove_suffix(1);
  }
  ParsedTarget parsed;
  // path_end is the first '?' or '#', or the end of the target. A '#' before any '?' leaves the
  // query empty, e.g. "/cb#x?state=1" has no query.
  const std::size_t path_end = std::min(target.find_first_of("?#"), target.size());
  if (path_end < target.size() && target[path_end] == '?') {
    const std::size_t query_end = std::min(target.find('#', path_end), target.size());
    parsed.query = target.substr(path_end + 1, query_end - path_end - 1);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> segments;
  std::string buffer;
  // The leading '/' is skipped; handle_connection only passes targets that begin with one.
  const std::string_view path = target.substr(1, path_end - 1);
  // i runs one past the last character, so the final segment is flushed with at_end true.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    const bool at_end = i == path.size();
    const char c = at_end ? '\0' : path[i];
    if (at_end || c == '/' || c == '\\') {
      // ".." removes the previous segment but never climbs above the root. At the end it leaves an
      // empty segment so the path ends in "/". Traces: "/a/b/../c" gives "/a/c" and "/a/.." gives
      // "/".
      if (is_double_dot(buffer)) {
        if (!segments.empty()) segments.pop_back();
        if (at_end) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (at_end) segments.emplace_back();
      } else {
        // Empty segments are kept, so "//cb" stays "//cb" rather than collapsing to "/cb".
        segments.push_back(buffer);
      }
      buffer.clear();
    } else if (is_path_encoded(static_cast<unsigned char>(c))) {
      const auto byte = static_cast<unsigned char>(c);
      buffer += '%';
      buffer += kHex[byte >> 4];
      buffer += kHex[byte & 0xF];
    } else {
      buffer += c;
    }
  }
  for (const std::string& segment : segments) parsed.path += "/" + segment;
  return parsed;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' becomes a space and "%XY" with two hex digits becomes that byte; any other '%' is kept
// literally, so "a+b%2Fc" decodes to "a b/c" and "%zz" stays "%zz". The bytes are then turned into
// text by core::utf8_lossy.
std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return core::utf8_lossy(bytes);
}

struct CallbackParameters {
  std::vector<std::string> codes;
  std::vector<std::string> states;
  std::vector<std::string> errors;
};

CallbackParameters read_callback_parameters(std::string_view query) {
  CallbackParameters out;
  while (!query.empty()) {
    // Pairs are split on '&'. Empty pairs such as those from "&&" are skipped, a name without '='
    // gets an empty value, and unknown names are ignored. Repeated names collect every value, so
    // duplicates can be refused later.
    const std::size_t amp = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, amp);
    // On the last pair amp equals the size, and the min keeps the removal within bounds.
    query.remove_prefix(std::min(amp + 1, query.size()));
    if (pair.empty()) continue;
    const std::size_t eq = std::min(pair.find('='), pair.size());
    const std::string name = form_decode(pair.substr(0, eq));
    std::string value = eq < pair.size() ? form_decode(pair.substr(eq + 1)) : std::string();
    if (name == "code")
      out.codes.push_back(std::move(value));
    else if (name == "state")
      out.states.push_back(std::move(value));
    else if (name == "error")
      out.errors.push_back(std::move(value));
  }
  return out;
}

// Compares every byte before deciding, so the time taken tells nothing about where they differ.
bool state_matches(std::string_view received, std::string_view expected) {
  // Only a length difference returns early; strings of equal length are always scanned to their
  // end.
  if (received.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference = static_cast<unsigned char>(
        difference | (static_cast<unsigned char>(received[i]) ^ static_cast<unsigned char>(expected[i])));
  }
  return difference == 0;
}

// The request text, or nullopt when it could not be read within the limits.
std::optional<std::string> read_request_head(int fd, Clock::time_point deadline,
                                             std::chrono::milliseconds read_timeout) {
  std::string received;
  char chunk[kReadChunkBytes];
  for (;;) {
    // The cap is checked at the top, so a head that grew past it without ending is refused before
    // another read.
    if (received.size() > kMaxRequestBytes) return std::nullopt;
    // Each read waits at most the read time-out, and never past the deadline of the whole wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // For example, a 5 s read time-out with 2 s left before the deadline waits only 2 s.
    const auto wait = std::min(read_timeout, left);
    if (wait.count() <= 0) return std::nullopt;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    // With SO_RCVTIMEO set, recv fails once the wait passes, and that failure returns nullopt
    // below.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return std::nullopt;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0) {
      // An interrupted read simply loops, recomputing the wait from the deadline.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // If the peer closes before the blank line, the text received so far is returned and the
    // request-line check decides.
    if (n == 0) return received;
    received.append(chunk, static_cast<std::size_t>(n));
    // The whole buffer is searched each time, so a "\r\n\r\n" split across two chunks is still
    // found.
    if (received.size() >= 4 && received.find("\r\n\r\n") != std::string::npos) {
      if (received.size() > kMaxRequestBytes) return std::nullopt;
      return received;
    }
  }
}

// The target of an acceptable request line, or nullopt.
std::optional<std::string_view> request_target(std::string_view request) {
  // Only the first line is examined. A CR before its LF is dropped, while text with no LF at all
  // is taken whole.
  std::string_view line = request.substr(0, std::min(request.find('\n'), request.size()));
  if (line.size() < request.size() && line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  const std::vector<std::string_view> pieces = split_unicode_white_space(line);
  // The method must be exactly "GET"; the pieces are split on whatever split_unicode_white_space
  // treats as white space.
  if (pieces.size() < 2 || pieces[0] != "GET") return std::nullopt;
  const std::string_view target = pieces[1];
  // "HTTP/1.1" is accepted from the split pieces. Otherwise the raw request must begin exactly
  // with "GET <target> HTTP/1.0" separated by single spaces.
  if (pieces.size() >= 3 && pieces[2] == "HTTP/1.1") return target;
  const std::string http10 = "GET " + std::string(target) + " HTTP/1.0";
  if (request.starts_with(http10)) return target;
  return std::nullopt;
}

// Answers one connection; a value ends the wait.
std::optional<core::Result<std::string>> handle_connection(const Connection& connection, const sockaddr_storage& peer,
                                                           const std::string& expected_state,
                                                           Clock::time_point deadline, const CallbackLimits& limits) {
  const int fd = connection.fd();
  // reply writes the page and returns an empty optional, which keeps receive_oauth_callback
  // waiting for another connection.
  const auto reply = [fd](int status, const char* page) {
    write_callback_response(fd, status, page);
    return std::optional<core::Result<std::string>>();
  };
  // The peer is checked before anything is read from it.
  if (!callback_peer_allowed(peer)) return reply(403, kRequestRejected);

  const std::optional<std::string> request = read_request_head(fd, deadline, limits.read_timeout);
  if (!request || !core::is_valid_utf8(*request)) return reply(400, kInvalidCallback);
  const std::optional<std::string_view> target = request_target(*request);
  if (!target || !target->starts_with('/')) return reply(400, kInvalidCallback);

  const ParsedTarget url = parse_callback_target(*target);
  // The comparison uses the resolved path, so "/x/.." followed by kCallbackPath also matches.
  if (url.path != kCallbackPath) return reply(404, kNotFound);

  const CallbackParameters params = read_callback_parameters(url.query);
  // Exactly one state, equal to the expected one, must arrive before a code or an error is looked
  // at. A wrong state only earns an error page, and the wait goes on.
  if (params.states.size() != 1 || !state_matches(params.states.front(), expected_state)) {
    return reply(400, kInvalidCallback);
  }
  // Two codes, or a code together with an error, fall through to the invalid page and do not end
  // the wait.
  if (params.codes.size() == 1 && params.errors.empty() && valid_callback_parameter(params.codes.front())) {
    write_callback_response(fd, 200, kCodeReceived);
    return core::Result<std::string>(params.codes.front());
  }
  if (params.codes.empty() && params.errors.size() == 1) {
    write_callback_response(fd, 400, kNotConnected);
    // Google's error ends the wait, with the user message chosen by callback_error_message.
    return core::Result<std::string>(core::fail(callback_error_message(params.errors.front())));
  }
  return reply(400, kInvalidCallback);
}

// Only the statuses this file sends are named; any other falls back to "Bad Request".
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Bad Request";
  }
}

}  // namespace

core::Result<CallbackListener> CallbackListener::open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return core::fail(kCallbackOpenFailed);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return core::fail(kCallbackOpenFailed);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // A non-blocking listener lets accept4 return at once, so the loop can keep checking the
  // deadline.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(fd);
    return core::fail(kCallbackPrepareFailed);
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sin_family != AF_INET) {
    ::close(fd);
    return core::fail(kCallbackPortFailed);
  }
  return CallbackListener(fd, ntohs(bound.sin_port));
}

CallbackListener::CallbackListener(CallbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

CallbackListener& CallbackListener::operator=(CallbackListener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

CallbackListener::~CallbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

core::Result<std::string> receive_oauth_callback(CallbackListener listener, std::string expected_state,
                                                 CallbackLimits limits) {
  // One deadline covers both accepting and every read.
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  unsigned accepted = 0;
  for (;;) {
    // Both limits end with kCallbackTimedOut. The count includes connections that were refused or
    // answered with an error page.
    if (Clock::now() >= deadline || accepted >= limits.max_connections) return core::fail(kCallbackTimedOut);
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    // Accepted sockets do not inherit the listener's non-blocking mode, so their reads wait.
    const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC);
    if (fd < 0) {
      // No connection is pending: sleep for idle_pause, then poll again.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        std::this_thread::sleep_for(limits.idle_pause);
        continue;
      }
      if (errno == EINTR) continue;
      return core::fail(kCallbackNotReceived);
    }
    ++accepted;
    // The const Connection closes the socket at the end of each iteration, after its page was
    // written.
    const Connection connection(fd);
    if (auto result = handle_connection(connection, peer, expected_state, deadline, limits)) return std::move(*result);
  }
}

bool write_callback_response(int connection_fd, int status, std::string_view page_text) {
  std::string page = "<!doctype html><meta charset=\"utf-8\"><title>Quillmere</title><p>";
  page += page_text;
  page += "</p>";
  // Content-Length and "Connection: close" tell the browser exactly where the page ends.
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  response += "Content-Type: text/html; charset=utf-8\r\n";
  response += "Content-Length: " + std::to_string(page.size()) + "\r\n";
  response += "Cache-Control: no-store\r\n";
  response += "Content-Security-Policy: default-src 'none'\r\n";
  response += "Referrer-Policy: no-referrer\r\n";
  response += "X-Content-Type-Options: nosniff\r\n";
  response += "Connection: close\r\n\r\n";
  response += page;
  std::size_t sent = 0;
  while (sent < response.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(connection_fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 or any error other than EINTR gives false. The callers in this file ignore
    // that result.
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool valid_callback_parameter(std::string_view text) {
  if (text.empty() || text.size() > kMaxCodeBytes) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only C0 controls and DEL are refused here; other bytes, UTF-8 sequences included, are
    // allowed.
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

bool callback_peer_allowed(const sockaddr_storage& peer) {
  if (peer.ss_family != AF_INET) return false;
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
  // After conversion to host order, the top byte must be 127, so any 127.x.x.x address passes.
  // IPv6 and every other family are refused.
  return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
}

// Two known error codes get their own messages. Any other text, an empty one included, gets the
// general one.
std::string callback_error_message(std::string_view error) {
  if (error == "access_denied") return "Google Drive connection was cancelled.";
  if (error == "admin_policy_enforced") return "Your Google Workspace administrator has blocked this Drive permission.";
  return "Google did not authorize Drive access for Quillmere.";
}

}  // namespace quillmere::drive

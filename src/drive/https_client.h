// The one HTTPS client through which every request to Google goes (libcurl underneath).
// HTTPS only (any other scheme is refused before anything is sent), redirects never followed,
// 15 s connect and 30 s whole-request time-outs, User-Agent "Quillmere/0.1.0", TLS 1.2 and 1.3,
// HTTP/1.1 only, the system CA store, proxies from the standard environment variables, idle
// connections kept for reuse. One client serves any number of threads at once.
//
// Each send() puts its request on the wire at most once. When a kept-open connection closes after
// the request went out and before any reply byte came back, the HTTP library would on its own send
// the request again on a new connection, at once; the server may well have acted on the first copy
// (a revocation, say). The client stops that second copy before it is sent and reports the send as
// failed, so the callers' own rules decide: the Drive requests and the token request count it as one
// of their attempts and pause before the next, and the requests that are never retried simply fail.
// Connections stay reused for everything that has its own retry rule (the token request and every
// Drive API call, where reuse saves a TLS handshake per page or per file). The two requests that are
// sent once and never again, the account lookup after sign-in and the revocation, ask for a new
// connection (`fresh_connection`), so that they never meet a kept-open connection that the server
// is just closing; they are rare, so the extra handshake costs nothing that matters.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillmere::drive {

inline constexpr const char* kUserAgent = "Quillmere/0.1.0";

// Where Google's services live. Production uses google_endpoints(); tests pass a fake's.
struct GoogleEndpoints {
  std::string authorization;  // the browser's consent page
  std::string token;          // OAuth token endpoint
  std::string revocation;     // OAuth revocation endpoint
  std::string drive_api;      // Drive API v3 base, without a trailing slash
};

// Google's real endpoints, compiled in; nothing at run time can change them.
const GoogleEndpoints& google_endpoints();

struct HttpsClientSettings {
  GoogleEndpoints endpoints = google_endpoints();
  // PEM text of the certificate authorities to trust instead of the system store (tests only).
  std::optional<std::string> ca_bundle_pem;
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds request_timeout{30'000};
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;              // sent as given, after the client's own
  std::optional<std::string> body;  // sent with its Content-Type among `headers`
  // Sends on a new connection rather than a kept-open one; for requests that are never retried.
  bool fresh_connection = false;
};

struct HttpReply {
  std::uint16_t status = 0;
  std::string body;
  // False when the reply head arrived but the body could not be read to its end (the connection
  // broke, the time-out struck, or the body passed kMaxReplyBodyBytes); `body` is then partial.
  bool body_complete = true;
};

// A reply body larger than this is treated as unreadable rather than held in memory.
inline constexpr std::size_t kMaxReplyBodyBytes = std::size_t{64} << 20;

class HttpsClient {
 public:
  // Builds a client; the error is the library's description of what failed.
  static core::Result<std::shared_ptr<HttpsClient>> create(HttpsClientSettings settings = {});

  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Sends one request, once, and waits for the reply. The error (the client's own description,
  // never shown to users) means no reply head arrived: scheme refused, connection, TLS or time-out
  // failure, or the connection closed before replying. A 3xx reply is returned like any other.
  // Any thread.
  core::Result<HttpReply> send(const HttpRequest& request) const;

  const GoogleEndpoints& endpoints() const { return settings_.endpoints; }

  struct Pool;

 private:
  explicit HttpsClient(HttpsClientSettings settings);

  HttpsClientSettings settings_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace quillmere::drive

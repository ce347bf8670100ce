// A fake of Google's HTTPS endpoints on 127.0.0.1 for tests. A certificate authority and a server
// certificate for 127.0.0.1 are made when the server starts; clients trust ca_pem(). Each request
// is answered by the next reply scripted for its path, else by the handler, else with 404.
// Replies can be delayed, dropped (connection closed without a reply) or cut short, and the server
// can drop requests that arrive on kept-open connections, as a server does that closes an idle
// connection just as a request comes in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "drive/https_client.h"

namespace quillmere::testing {

struct FakeRequest {
  std::string method;
  std::string target;                                        // path and query as sent
  std::string path;                                          // target up to "?"
  std::string query;                                         // after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool kept_open = false;  // arrived on a connection that had already carried a request

  // The first value of the header `name` (any case), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
  std::chrono::milliseconds delay{0};                        // before the reply is written
  bool drop = false;                                         // close the connection instead of replying
  bool truncate_body = false;                                // announce the whole body, send half of it, close

  static FakeReply json(int status, std::string body) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return reply;
  }
  static FakeReply dropped() {
    FakeReply reply;
    reply.drop = true;
    return reply;
  }
};

// The extension point for stateful fakes: answers any request that has no scripted reply left;
// nullopt falls through to 404. Called on the server's connection threads, one request at a time.
using FakeHandler = std::function<std::optional<FakeReply>(const FakeRequest&)>;

class FakeGoogleServer {
 public:
  // Paths of the fake endpoints (the Drive API lives under kDrivePath).
  static constexpr const char* kAuthorizationPath = "/o/oauth2/v2/auth";
  static constexpr const char* kTokenPath = "/token";
  static constexpr const char* kRevocationPath = "/revoke";
  static constexpr const char* kDrivePath = "/drive/v3";

  FakeGoogleServer();
  ~FakeGoogleServer();
  FakeGoogleServer(const FakeGoogleServer&) = delete;
  FakeGoogleServer& operator=(const FakeGoogleServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://127.0.0.1:{port}"
  const std::string& ca_pem() const { return ca_pem_; }
  drive::GoogleEndpoints endpoints() const;
  // Client settings that reach this server and trust its authority.
  drive::HttpsClientSettings client_settings() const;

  // Queues a reply for the next request whose path is `path`.
  void script(const std::string& path, FakeReply reply);
  void set_handler(FakeHandler handler);
  // Reads each of the next `count` requests for `path` that arrive on a kept-open connection and
  // closes that connection without a reply. Requests on new connections are answered as usual and
  // use up none of the count.
  void drop_kept_open(const std::string& path, std::size_t count);

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requests_to(std::string_view path) const;
  // TCP connections accepted so far (TLS or not).
  std::size_t connection_count() const;
  // The ALPN protocol lists that clients offered, one per TLS handshake.
  std::vector<std::vector<std::string>> offered_alpn() const;

  struct Tls;

 private:
  void accept_loop();
  void serve(int fd);
  std::optional<FakeReply> reply_for(const FakeRequest& request);
  bool wait_or_stop(std::chrono::milliseconds delay);

  std::unique_ptr<Tls> tls_;
  std::string ca_pem_;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopping_ = false;
  std::map<std::string, std::deque<FakeReply>> scripted_;
  std::map<std::string, std::size_t> kept_open_drops_;
  FakeHandler handler_;
  std::vector<FakeRequest> requests_;
  std::vector<std::vector<std::string>> alpn_;
  std::vector<int> open_fds_;
  std::size_t connections_ = 0;
  std::vector<std::thread> connection_threads_;
  std::thread accept_thread_;

  friend int record_alpn(void*, const unsigned char*, unsigned, FakeGoogleServer*);
};

}  // namespace quillmere::testing

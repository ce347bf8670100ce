#include "fake_google_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quillmere::testing {
namespace {

// Throws with the oldest queued OpenSSL error attached, so a failing setup step reports the
// library's reason; it never returns.
[[noreturn]] void openssl_failure(const char* what) {
  throw std::runtime_error(std::string("fake Google server: ") + what + ": " +
                           ERR_error_string(ERR_get_error(), nullptr));
}

EVP_PKEY* new_key() {
  // A fresh P-256 key is made on each call; nothing is read from or written to disk.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) openssl_failure("key generation");
  return key;
}

// Builds one extension from its config-style text in a context that names both issuer and subject,
// so values such as "hash" and "keyid:always" can reach the keys they refer to.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) openssl_failure("certificate extension");
  X509_EXTENSION_free(ext);
}

// With issuer null the certificate is a self-signed CA: its issuer name is its own subject and it
// is signed with its own key. Otherwise it is a leaf for the loopback address, signed with
// issuer_key.
X509* new_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509* cert = X509_new();
  // The value 2 is the zero-based encoding of X.509 v3, which the extensions below require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago to a day ahead, so small clock differences don't make the client reject
  // it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (issuer == nullptr) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    // Clients reach the server by IP, so the name check matches this IP entry rather than the
    // common name.
    add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
    // Copies the issuer's subject key identifier, which the CA got from its "hash" extension
    // above.
    add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
  }
  if (X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) == 0) openssl_failure("certificate signing");
  return cert;
}

// Writes into a memory BIO and copies the bytes out before BIO_free releases that buffer.
std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Strips spaces and tabs at both ends plus a trailing CR, e.g. " Bearer x\r" becomes "Bearer x".
std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// Only the reason phrase comes from this table; an unlisted status still goes out with its own
// number followed by "Status".
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// SSL_write may take fewer bytes than offered, so the rest is written in a loop; the first failed
// write returns false, and serve() then closes the connection.
bool write_all(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    const int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

struct FakeGoogleServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }

  // Records the protocols offered in each handshake. The list is length-prefixed: bytes
  // 2,'h','2',8,"http/1.1" give {"h2","http/1.1"}; the min stops a bad length byte from reading
  // past the list.
  static int select_alpn(SSL*, const unsigned char**, unsigned char*, const unsigned char* in, unsigned int in_length,
                         void* arg) {
    auto* server = static_cast<FakeGoogleServer*>(arg);
    std::vector<std::string> offered;
    for (unsigned i = 0; i < in_length;) {
      const unsigned length = in[i];
      offered.emplace_back(reinterpret_cast<const char*>(in + i + 1), std::min(length, in_length - i - 1));
      i += length + 1;
    }
    std::lock_guard lock(server->mutex_);
    server->alpn_.push_back(std::move(offered));
    // No protocol is selected, so the connection carries the plain HTTP/1.1 text that serve()
    // parses.
    return SSL_TLSEXT_ERR_NOACK;
  }
};

// serve() stores header names in lower case, so lower-casing the wanted name makes the match
// case-insensitive; the first match wins.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

FakeGoogleServer::FakeGoogleServer() : tls_(std::make_unique<Tls>()) {
  EVP_PKEY* ca_key = new_key();
  X509* ca = new_certificate(ca_key, "Quillmere Test CA", nullptr, nullptr, 1);
  EVP_PKEY* server_key = new_key();
  X509* server_cert = new_certificate(server_key, "127.0.0.1", ca, ca_key, 2);
  // Only the CA is exported; a client that trusts it accepts the server certificate it signed.
  ca_pem_ = to_pem(ca);

  tls_->ctx = SSL_CTX_new(TLS_server_method());
  if (tls_->ctx == nullptr) openssl_failure("TLS context");
  if (SSL_CTX_use_certificate(tls_->ctx, server_cert) != 1 || SSL_CTX_use_PrivateKey(tls_->ctx, server_key) != 1) {
    openssl_failure("server certificate");
  }
  // Passing this as the callback argument lets select_alpn record into alpn_.
  SSL_CTX_set_alpn_select_cb(tls_->ctx, &Tls::select_alpn, this);
  // The local references are released here once the context has been given the certificate and
  // key.
  X509_free(server_cert);
  EVP_PKEY_free(server_key);
  X509_free(ca);
  EVP_PKEY_free(ca_key);

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The zero port in the zeroed address lets the system pick a free port, which getsockname reads
  // back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_fds_, O_CLOEXEC) != 0) {
    throw std::runtime_error("fake Google server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

FakeGoogleServer::~FakeGoogleServer() {
  {
    // Under the lock, accept_loop can't add a socket once stopping_ is set; shutdown makes each
    // blocked SSL_read in serve() return so those threads end.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes serve() threads that are waiting out a reply delay.
  stopped_cv_.notify_all();
  const char wake = 1;
  [[maybe_unused]] const auto written = ::write(wake_fds_[1], &wake, 1);
  // The accept thread is joined first, so connection_threads_ no longer grows while its threads
  // are joined.
  accept_thread_.join();
  for (auto& thread : connection_threads_) thread.join();
  ::close(listen_fd_);
  ::close(wake_fds_[0]);
  ::close(wake_fds_[1]);
}

std::string FakeGoogleServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

drive::GoogleEndpoints FakeGoogleServer::endpoints() const {
  return {base_url() + kAuthorizationPath, base_url() + kTokenPath, base_url() + kRevocationPath,
          base_url() + kDrivePath};
}

drive::HttpsClientSettings FakeGoogleServer::client_settings() const {
  drive::HttpsClientSettings settings;
  settings.endpoints = endpoints();
  settings.ca_bundle_pem = ca_pem_;
  return settings;
}

void FakeGoogleServer::script(const std::string& path, FakeReply reply) {
  std::lock_guard lock(mutex_);
  scripted_[path].push_back(std::move(reply));
}

void FakeGoogleServer::set_handler(FakeHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakeGoogleServer::drop_kept_open(const std::string& path, std::size_t count) {
  std::lock_guard lock(mutex_);
  kept_open_drops_[path] = count;
}

std::vector<FakeRequest> FakeGoogleServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Filters a snapshot copy, so the lock is held only while copying.
std::vector<FakeRequest> FakeGoogleServer::requests_to(std::string_view path) const {
  std::vector<FakeRequest> out;
  for (auto& request : requests()) {
    if (request.path == path) out.push_back(std::move(request));
  }
  return out;
}

std::size_t FakeGoogleServer::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<std::vector<std::string>> FakeGoogleServer::offered_alpn() const {
  std::lock_guard lock(mutex_);
  return alpn_;
}

void FakeGoogleServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    // Failed polls, such as interrupted ones, are retried; any event on the pipe means shutdown.
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Replies go out as several small writes; without this the client's delayed ACK stalls each one.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Checking stopping_ after accept closes a connection that raced the destructor instead of
    // starting a thread the destructor might not join.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++connections_;
    open_fds_.push_back(fd);
    connection_threads_.emplace_back([this, fd] { serve(fd); });
  }
}

bool FakeGoogleServer::wait_or_stop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // True when the whole delay passed; false as soon as stopping_ is set, which makes serve() close
  // instead of replying.
  return !stopped_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

// Every request is recorded before a reply is chosen, dropped ones included. E.g. after
// drop_kept_open(p, 1), the first kept-open request for p is dropped and the next one gets p's
// next script.
std::optional<FakeReply> FakeGoogleServer::reply_for(const FakeRequest& request) {
  FakeHandler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto drops = kept_open_drops_.find(request.path);
        request.kept_open && drops != kept_open_drops_.end() && drops->second > 0) {
      --drops->second;
      return FakeReply::dropped();
    }
    if (auto queue = scripted_.find(request.path); queue != scripted_.end() && !queue->second.empty()) {
      FakeReply reply = std::move(queue->second.front());
      queue->second.pop_front();
      return reply;
    }
    // The handler is copied and called after the lock is released, so it can call back into the
    // server without deadlocking on mutex_.
    handler = handler_;
  }
  if (handler) {
    if (auto reply = handler(request)) return reply;
  }
  return FakeReply::json(404, R"({"error":{"code":404,"message":"no scripted reply"}})");
}

// One connection can carry many requests, and bytes read past one request stay in buffer for the
// next. The loop ends on a read or write failure, a drop, a truncated body, a stop during a delay,
// or "Connection: close".
void FakeGoogleServer::serve(int fd) {
  SSL* ssl = SSL_new(tls_->ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string buffer;
    char chunk[16384];
    bool open = true;
    bool carried_one = false;
    while (open) {
      std::size_t head_end;
      while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) {
          open = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (!open) break;
      FakeRequest request;
      // The first request on a connection gets false, every later one true.
      request.kept_open = std::exchange(carried_one, true);
      const std::string head = buffer.substr(0, head_end);
      // Removes the head and its blank line, keeping any body bytes already read.
      buffer.erase(0, head_end + 4);
      std::size_t line_end = head.find("\r\n");
      const std::string request_line = head.substr(0, line_end);
      const std::size_t sp1 = request_line.find(' ');
      const std::size_t sp2 = request_line.find(' ', sp1 + 1);
      request.method = request_line.substr(0, sp1);
      request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
      const std::size_t question = request.target.find('?');
      request.path = request.target.substr(0, question);
      if (question != std::string::npos) request.query = request.target.substr(question + 1);
      std::size_t content_length = 0;
      // line_end points at the CRLF that ends the previous line, so each header line starts two
      // bytes later.
      while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t next = head.find("\r\n", line_end + 2);
        const std::string line =
            head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        line_end = next;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(lower(line.substr(0, colon)), trim(line.substr(colon + 1)));
        if (request.headers.back().first == "content-length")
          content_length = std::stoul(request.headers.back().second);
      }
      // With no Content-Length the body is empty, and any further bytes are parsed as the next
      // request.
      while (buffer.size() < content_length) {
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) {
          open = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (!open) break;
      request.body = buffer.substr(0, content_length);
      buffer.erase(0, content_length);

      const std::optional<FakeReply> reply = reply_for(request);
      // reply_for always returns a value, so reply is never empty here.
      if (reply->delay.count() > 0 && !wait_or_stop(reply->delay)) break;
      if (reply->drop) break;
      std::string out = "HTTP/1.1 " + std::to_string(reply->status) + " " + reason_phrase(reply->status) + "\r\n";
      for (const auto& [name, value] : reply->headers) out += name + ": " + value + "\r\n";
      out += "Content-Length: " + std::to_string(reply->body.size()) + "\r\n\r\n";
      // When truncating, Content-Length still announces the full size: with a 10-byte body it says
      // 10, only 5 bytes are sent, and the connection then closes.
      out += reply->truncate_body ? reply->body.substr(0, reply->body.size() / 2) : reply->body;
      if (!write_all(ssl, out) || reply->truncate_body) break;
      const auto connection = request.header("connection");
      if (connection && lower(*connection) == "close") break;
    }
  }
  // The socket is taken out of open_fds_ and closed under the lock, so the destructor can't shut a
  // descriptor number that has already been reused.
  SSL_free(ssl);
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

}  // namespace quillmere::testing

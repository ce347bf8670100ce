/*
 * Sends HTTPS requests through libcurl, keeping a mutex-guarded pool of easy handles so their open
 * connections are reused. create checks the library once and seeds the pool with one handle. send
 * borrows a handle, resets its options and sets the fixed protocol, TLS, time-out and header
 * options. It runs the transfer with callbacks that write into a per-send Transfer record, returns
 * the handle to the pool, and only then judges the outcome. The Transfer record tracks whether a
 * complete reply head arrived, how many times the request went out, and whether the body passed
 * kMaxReplyBodyBytes.
 */
#include "drive/https_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace quillmere::drive {

const GoogleEndpoints& google_endpoints() {
  // The function-local static is initialised once, even when the first calls come from several
  // threads, and every call returns the same object.
  static const GoogleEndpoints endpoints{
      "https://accounts.google.com/o/oauth2/v2/auth",
      "https://oauth2.googleapis.com/token",
      "https://oauth2.googleapis.com/revoke",
      "https://www.googleapis.com/drive/v3",
  };
  return endpoints;
}

// Idle easy handles, each with its own cache of open connections. A request borrows one (or a new
// one when all are busy) and returns it afterwards, so sequential requests reuse connections and
// concurrent requests never share a handle.
struct HttpsClient::Pool {
  std::mutex mutex;
  std::vector<CURL*> idle;

  // Cleaning up a handle also closes the connections it kept open.
  ~Pool() {
    for (CURL* handle : idle) curl_easy_cleanup(handle);
  }
};

namespace {

struct Transfer {
  // The prerequest callback raises this each time the request is about to go out.
  int sends = 0;
  long status = 0;
  // head_seen is set at the blank line that ends a reply head and cleared at each new status line.
  // After an interim 100 head it is therefore true again only once the final head is complete.
  bool head_seen = false;
  bool overflow = false;
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A new status line starts each reply head (an interim 1xx head comes before the final one).
  if (line.starts_with("HTTP/")) transfer->head_seen = false;
  if (line == "\r\n" || line == "\n") transfer->head_seen = true;
  // Returning any other count would make libcurl abort the transfer.
  return size * count;
}

// Called each time the request is about to go out. A second time within one transfer is the library
// resending on its own after a kept-open connection closed without a reply; that copy is stopped.
int on_request_start(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  return ++transfer->sends == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // The check comes before the append, so body never grows past kMaxReplyBodyBytes. Returning 0
  // makes curl_easy_perform fail; send then returns the reply with body_complete false, provided
  // the head was seen.
  if (transfer->body.size() + bytes > kMaxReplyBodyBytes) {
    transfer->overflow = true;
    return 0;  // aborts the transfer
  }
  transfer->body.append(data, bytes);
  return bytes;
}

bool is_https_url(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  bool https = false;
  // A URL that does not parse leaves https false, so it is refused like any other scheme.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      https = std::string_view(scheme) == "https";
      curl_free(scheme);
    }
  }
  curl_url_cleanup(parsed);
  return https;
}

// TLS 1.2 at least, 1.3 at most.
constexpr long kTlsVersions = 6L | (7L << 16);  // CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_3

class HeaderList {
 public:
  ~HeaderList() { curl_slist_free_all(list_); }
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    // On failure list_ still points at the old list, so the destructor frees it.
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace

HttpsClient::HttpsClient(HttpsClientSettings settings)
    : settings_(std::move(settings)), pool_(std::make_unique<Pool>()) {}

HttpsClient::~HttpsClient() = default;

core::Result<std::shared_ptr<HttpsClient>> HttpsClient::create(HttpsClientSettings settings) {
  // The library setup and the feature and version checks run before any client exists. A client
  // therefore never exists without TLS or without CURLOPT_PROTOCOLS_STR.
  if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return core::fail(curl_easy_strerror(code));
  }
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
    return core::fail("the HTTP library was built without TLS support");
  }
  if (info->version_num < 0x075500) {  // CURLOPT_PROTOCOLS_STR arrived in 7.85.0
    return core::fail(std::string("the HTTP library is too old: ") + info->version);
  }
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<HttpsClient> client(new HttpsClient(std::move(settings)));
  // Build one handle now so that a library that cannot make handles fails start-up, not a command.
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return core::fail("the HTTP library could not create a transfer handle");
  client->pool_->idle.push_back(handle);
  return client;
}

core::Result<HttpReply> HttpsClient::send(const HttpRequest& request) const {
  // The scheme is checked before a handle is borrowed, so a refused URL touches neither the pool
  // nor the network.
  if (!is_https_url(request.url)) return core::fail("only https URLs may be requested");

  CURL* handle = nullptr;
  {
    std::lock_guard lock(pool_->mutex);
    if (!pool_->idle.empty()) {
      // The pool hands out the most recently returned handle first, whose connections are the
      // likeliest to still be open.
      handle = pool_->idle.back();
      pool_->idle.pop_back();
    }
  }
  // An empty pool leads to a new handle, made outside the lock. It joins the pool after its
  // transfer, so the pool grows to the peak number of concurrent sends.
  if (handle == nullptr) handle = curl_easy_init();
  if (handle == nullptr) return core::fail("the HTTP library could not create a transfer handle");
  curl_easy_reset(handle);  // options only; the handle's open connections stay

  HeaderList headers;
  // A header with an empty value removes libcurl's default one of that name.
  bool headers_ok = headers.add("Expect:");  // no 100-continue round trip for larger bodies
  // After the first failed append, headers_ok stays false and no further lines are added. The
  // transfer is then skipped below with CURLE_OUT_OF_MEMORY.
  for (const auto& [name, value] : request.headers) headers_ok = headers_ok && headers.add(name + ": " + value);

  Transfer transfer;
  char error_text[CURL_ERROR_SIZE] = {};
  // CURL_BLOB_NOCOPY makes libcurl read the PEM text in place from settings_, so that string must
  // stay untouched during the transfer.
  curl_blob ca_blob{};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  // This stops libcurl from using signals for its time-outs, which matters when many threads send
  // at once.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // With redirects off, a 3xx reply is returned as it is. The redirect protocol list only guards
  // against any redirect that does get followed.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.request_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, kTlsVersions);
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (settings_.ca_bundle_pem) {
    ca_blob.data = const_cast<char*>(settings_.ca_bundle_pem->data());
    ca_blob.len = settings_.ca_bundle_pem->size();
    ca_blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &ca_blob);
    // A null CA path keeps a certificate directory from being consulted beside the given bundle.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // The verb is sent as given. With POSTFIELDS set, a body goes with any method, PATCH included.
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  if (request.body) {
    // POSTFIELDS points into request.body without copying. The request outlives curl_easy_perform
    // because the caller holds it for the whole call.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, on_request_start);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  if (request.fresh_connection) curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);

  const CURLcode code = headers_ok ? curl_easy_perform(handle) : CURLE_OUT_OF_MEMORY;
  long status = 0;
  // status stays 0 when no reply head was parsed.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // The header list and the error buffer are locals that die when send returns, so the pooled
  // handle must not keep pointers to them. curl_easy_reset at the next borrow clears the remaining
  // options.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  {
    std::lock_guard lock(pool_->mutex);
    pool_->idle.push_back(handle);
  }

  // A failed transfer still gives a reply when a complete head with a status arrived. For example,
  // a 200 whose body hit the size cap or the time-out is returned with body_complete false.
  // Without a head, sends > 1 marks the automatic resend that on_request_start stopped.
  if (code != CURLE_OK && !(transfer.head_seen && status >= 100)) {
    if (transfer.sends > 1) return core::fail("the connection closed before a reply arrived");
    return core::fail(error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code)));
  }
  HttpReply reply;
  // Clamping before the cast keeps a long outside the 16-bit range from wrapping.
  reply.status = static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L));
  reply.body = std::move(transfer.body);
  reply.body_complete = code == CURLE_OK && !transfer.overflow;
  return reply;
}

}  // namespace quillmere::drive

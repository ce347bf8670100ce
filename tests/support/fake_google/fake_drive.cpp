/*
 * Runs in-process fakes of Google's authorization, token, revocation and Drive endpoints behind
 * FakeGoogleServer, plus a FakeBrowser that fetches URLs with libcurl. FakeDrive installs handle
 * as the server's handler in its constructor and removes it in its destructor. handle holds mutex_
 * for the whole request, and every setter and reader takes the same lock, so tests may adjust the
 * fake while requests arrive. An authorization GET stores a code with its PKCE challenge and
 * redirect URI. The token POST redeems that code once. Drive calls then need a Bearer token that
 * is still in access_tokens_.
 */
#include "fake_drive.h"

#include <curl/curl.h>

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "drive/authorization.h"

namespace quillmere::testing {
namespace {

// Returns the value of the first pair with that key, so repeated keys after it are ignored.
std::optional<std::string> form_value(const std::vector<std::pair<std::string, std::string>>& form,
                                      std::string_view name) {
  for (const auto& [key, value] : form) {
    if (key == name) return value;
  }
  return std::nullopt;
}

FakeReply redirect(const std::string& location) {
  FakeReply reply;
  reply.status = 302;
  reply.headers.emplace_back("Location", location);
  return reply;
}

// For example, drive_error(404, "notFound") yields
// {"error":{"code":404,"errors":[{"reason":"notFound"}]}}. reason is inserted as is, so it must
// not contain quotes.
FakeReply drive_error(int status, std::string_view reason) {
  return FakeReply::json(status, R"({"error":{"code":)" + std::to_string(status) + R"(,"errors":[{"reason":")" +
                                     std::string(reason) + R"("}]}})");
}

// libcurl write callback. Returning the full byte count tells curl the data was taken.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

// For example, %41 becomes A, and with plus_as_space set, + becomes a space. A % with fewer than
// two characters after it is kept literally.
std::string percent_decode(std::string_view text, bool plus_as_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_as_space) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// For example, a=1&b gives (a, 1) and (b, empty), and an empty text gives no pairs. Keys and
// values are both decoded with + read as a space.
std::vector<std::pair<std::string, std::string>> decode_form(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    const auto eq = pair.find('=');
    pairs.emplace_back(percent_decode(pair.substr(0, eq), true),
                       eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return pairs;
}

FakeDrive::FakeDrive(FakeGoogleServer& server, std::string client_id)
    : server_(server),
      client_id_(std::move(client_id)),
      granted_scope_(std::string("openid ") + drive::kDriveMetadataScope) {
  // The destructor clears this handler, so the server never calls into a destroyed FakeDrive.
  server_.set_handler([this](const FakeRequest& request) { return handle(request); });
}

FakeDrive::~FakeDrive() { server_.set_handler({}); }

void FakeDrive::set_consent_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  consent_error_ = std::move(error);
}
void FakeDrive::set_granted_scope(std::optional<std::string> scope) {
  std::lock_guard lock(mutex_);
  granted_scope_ = std::move(scope);
}
void FakeDrive::set_token_type(std::optional<std::string> type) {
  std::lock_guard lock(mutex_);
  token_type_ = std::move(type);
}
void FakeDrive::set_issue_refresh_token(bool issue) {
  std::lock_guard lock(mutex_);
  issue_refresh_token_ = issue;
}
void FakeDrive::set_expires_in(std::uint64_t seconds) {
  std::lock_guard lock(mutex_);
  expires_in_ = seconds;
}
void FakeDrive::set_about_body(std::string body) {
  std::lock_guard lock(mutex_);
  about_body_ = std::move(body);
}
void FakeDrive::set_revocation_reachable(bool reachable) {
  std::lock_guard lock(mutex_);
  revocation_reachable_ = reachable;
}
void FakeDrive::refuse_refresh() {
  std::lock_guard lock(mutex_);
  refuse_refresh_ = true;
}
void FakeDrive::expire_access_tokens() {
  std::lock_guard lock(mutex_);
  access_tokens_.clear();
}
void FakeDrive::set_page(const std::string& page_token, std::string body) {
  std::lock_guard lock(mutex_);
  pages_[page_token] = std::move(body);
}
void FakeDrive::put_file(FakeDriveFile file) {
  std::lock_guard lock(mutex_);
  files_[file.id] = std::move(file);
}
std::optional<FakeDriveFile> FakeDrive::file(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(id);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}
std::vector<std::string> FakeDrive::revoked_tokens() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}
std::vector<std::string> FakeDrive::refresh_tokens_issued() const {
  std::lock_guard lock(mutex_);
  return refresh_issued_;
}
std::size_t FakeDrive::refreshes() const {
  std::lock_guard lock(mutex_);
  return refreshes_;
}

// serial_ also numbers codes and refresh tokens, so no two issued strings share a number. Callers
// already hold mutex_.
std::string FakeDrive::issue_access_token() {
  std::string token = "access-" + std::to_string(++serial_);
  access_tokens_.insert(token);
  return token;
}

bool FakeDrive::authorized(const FakeRequest& request) const {
  const auto header = request.header("Authorization");
  // substr(7) drops the Bearer prefix. expire_access_tokens empties the set, so every Drive call
  // returns 401 until a new token is issued.
  return header && header->starts_with("Bearer ") && access_tokens_.count(header->substr(7)) == 1;
}

std::optional<FakeReply> FakeDrive::handle(const FakeRequest& request) {
  std::lock_guard lock(mutex_);
  if (request.path == FakeGoogleServer::kAuthorizationPath && request.method == "GET") return authorize(request);
  if (request.path == FakeGoogleServer::kTokenPath && request.method == "POST") return token(request);
  if (request.path == FakeGoogleServer::kRevocationPath && request.method == "POST") {
    // An unreachable revocation endpoint drops the connection instead of answering.
    if (!revocation_reachable_) return FakeReply::dropped();
    const auto token = form_value(decode_form(request.body), "token");
    if (!token) return FakeReply::json(400, R"({"error":"invalid_request"})");
    revoked_.push_back(*token);
    // Revoking removes a refresh token, so later refreshes with it are refused. Access tokens
    // already issued stay valid.
    refresh_tokens_.erase(*token);
    return FakeReply::json(200, "{}");
  }
  const std::string drive = FakeGoogleServer::kDrivePath;
  if (request.path == drive + "/about" && request.method == "GET") {
    if (!authorized(request)) return drive_error(401, "authError");
    return FakeReply::json(200, about_body_);
  }
  if (request.path == drive + "/files" && request.method == "GET") {
    if (!authorized(request)) return drive_error(401, "authError");
    // A missing pageToken reads as the empty string, so the first page must be set under the empty
    // key.
    const auto token = form_value(decode_form(request.query), "pageToken").value_or("");
    const auto page = pages_.find(token);
    if (page == pages_.end()) return drive_error(400, "invalid");
    return FakeReply::json(200, page->second);
  }
  const std::string files_prefix = drive + "/files/";
  if (request.path.starts_with(files_prefix)) {
    if (!authorized(request)) return drive_error(401, "authError");
    // The file id is percent-decoded with + kept as is.
    return file_request(request, percent_decode(std::string_view(request.path).substr(files_prefix.size()), false));
  }
  return std::nullopt;
}

FakeReply FakeDrive::authorize(const FakeRequest& request) {
  const auto query = decode_form(request.query);
  const auto client = form_value(query, "client_id");
  const auto redirect_uri = form_value(query, "redirect_uri");
  const auto challenge = form_value(query, "code_challenge");
  const auto state = form_value(query, "state");
  // Missing or mismatched parameters all fail the same way. The requested scope must be exactly
  // the metadata scope, while the granted scope defaults to openid plus that scope.
  if (client != client_id_ || !redirect_uri || !challenge || !state || form_value(query, "response_type") != "code" ||
      form_value(query, "code_challenge_method") != "S256" || form_value(query, "prompt") != "consent" ||
      form_value(query, "scope") != drive::kDriveMetadataScope) {
    return FakeReply::json(400, R"({"error":"invalid_request"})");
  }
  // state is echoed on both the error redirect and the code redirect.
  const std::string back = *redirect_uri + "?state=" + drive::form_urlencode(*state);
  if (consent_error_) return redirect(back + "&error=" + drive::form_urlencode(*consent_error_));
  const std::string code = "4/code-" + std::to_string(++serial_);
  codes_[code] = {*challenge, *redirect_uri};
  return redirect(back + "&code=" + drive::form_urlencode(code));
}

FakeReply FakeDrive::token(const FakeRequest& request) {
  const auto form = decode_form(request.body);
  const FakeReply refused = FakeReply::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})");
  if (form_value(form, "client_id") != client_id_) return FakeReply::json(401, R"({"error":"invalid_client"})");
  const auto grant = form_value(form, "grant_type");
  core::JsonWriter out;
  out.begin_object();
  if (grant == "authorization_code") {
    const auto code = form_value(form, "code");
    const auto pending = code ? codes_.find(*code) : codes_.end();
    if (pending == codes_.end()) return refused;
    const auto verifier = form_value(form, "code_verifier");
    const bool valid = verifier && drive::pkce_code_challenge(*verifier) == pending->second.challenge &&
                       form_value(form, "redirect_uri") == pending->second.redirect_uri;
    // The code is erased before the validity check. A wrong verifier or redirect URI therefore
    // uses up the code, and any second redemption is refused.
    codes_.erase(pending);
    if (!valid) return refused;
    out.member("access_token", issue_access_token()).member("expires_in", expires_in_);
    if (issue_refresh_token_) {
      std::string refresh = "1//refresh-" + std::to_string(++serial_);
      refresh_tokens_.insert(refresh);
      refresh_issued_.push_back(refresh);
      out.member("refresh_token", refresh);
    }
    if (granted_scope_) out.member("scope", *granted_scope_);
    if (token_type_) out.member("token_type", *token_type_);
  } else if (grant == "refresh_token") {
    // Refresh attempts are counted before any refusal, so refused ones count too.
    ++refreshes_;
    const auto refresh = form_value(form, "refresh_token");
    if (refuse_refresh_ || !refresh || refresh_tokens_.count(*refresh) == 0) return refused;
    out.member("access_token", issue_access_token()).member("expires_in", expires_in_).member("token_type", "Bearer");
  } else {
    return FakeReply::json(400, R"({"error":"unsupported_grant_type"})");
  }
  out.end_object();
  return FakeReply::json(200, std::move(out).str());
}

FakeReply FakeDrive::file_request(const FakeRequest& request, const std::string& id) {
  const auto found = files_.find(id);
  if (found == files_.end()) return drive_error(404, "notFound");
  FakeDriveFile& file = found->second;
  // A file with a resource key needs the header to read exactly id/key. Otherwise it looks absent.
  if (file.resource_key && request.header("X-Goog-Drive-Resource-Keys") != id + "/" + *file.resource_key) {
    return drive_error(404, "notFound");
  }
  if (request.method == "PATCH") {
    auto body = core::parse_json_strict(request.body);
    // The PATCH body must be exactly {"trashed":true}.
    if (!body || *body != core::Json{{"trashed", true}}) return drive_error(400, "invalid");
    // Without both confirm_trash and can_trash, the PATCH still returns 200 but leaves trashed and
    // version unchanged. Otherwise the decimal version goes up by one, for example 7 to 8.
    if (file.confirm_trash && file.can_trash) {
      file.trashed = true;
      file.version = std::to_string(std::stoull(file.version) + 1);
    }
  } else if (request.method != "GET") {
    return drive_error(405, "invalid");
  }
  core::JsonWriter out;
  out.begin_object().member("id", file.id).member("version", file.version).member("trashed", file.trashed);
  out.key("capabilities").begin_object();
  // GET reports canTrash, while PATCH reports canUntrash, which mirrors trashed.
  if (request.method == "GET") {
    out.member("canTrash", file.can_trash);
  } else {
    out.member("canUntrash", file.trashed);
  }
  out.end_object().end_object();
  return FakeReply::json(200, std::move(out).str());
}

// Joins every pending visit before the members go away, and discards the pages.
FakeBrowser::~FakeBrowser() { (void)finish(); }

void FakeBrowser::visit(const std::string& url) {
  std::lock_guard lock(mutex_);
  // Each visit runs on its own thread and captures this. finish, called from the destructor, joins
  // them all. CURL_BLOB_COPY makes curl keep its own copy of the CA bytes. Redirects are followed,
  // so the final page is what gets recorded. A failed transfer records status 0.
  threads_.emplace_back([this, url] {
    std::string body;
    long status = 0;
    CURL* curl = curl_easy_init();
    curl_blob ca{const_cast<char*>(ca_pem_.data()), ca_pem_.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    std::lock_guard done(mutex_);
    pages_.emplace_back(status, std::move(body));
  });
}

std::vector<std::pair<long, std::string>> FakeBrowser::finish() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Threads are swapped out and joined without holding mutex_, because each thread takes mutex_
    // to record its page. Pages are returned in completion order.
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(mutex_);
  return pages_;
}

}  // namespace quillmere::testing

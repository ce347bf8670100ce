// A stateful fake of Google's sign-in and Drive endpoints on top of FakeGoogleServer: the consent
// page redirects to the loopback callback, the token endpoint checks the PKCE verifier, the client
// identifier and the redirect URI, tokens can be revoked or refused, and Drive holds paged listings
// and per-file state with versions and resource keys. Scripted replies of the server still come
// first, so faults (5xx, 401, dropped connections) are scripted per path as before.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_google_server.h"

namespace quillmere::testing {

struct FakeDriveFile {
  std::string id;
  std::string version = "1";
  bool trashed = false;
  bool can_trash = true;
  std::optional<std::string> resource_key;
  bool confirm_trash = true;  // false: a PATCH answers trashed false and changes nothing
};

struct FakeAccount {
  std::string about_body = R"({"user":{"displayName":"Ana Silva","emailAddress":"ana@example.com"}})";
};

class FakeDrive {
 public:
  FakeDrive(FakeGoogleServer& server, std::string client_id);
  ~FakeDrive();
  FakeDrive(const FakeDrive&) = delete;
  FakeDrive& operator=(const FakeDrive&) = delete;

  // Sign-in behaviour.
  void set_consent_error(std::optional<std::string> error);  // e.g. "access_denied"
  void set_granted_scope(std::optional<std::string> scope);  // nullopt: the reply has no scope
  void set_token_type(std::optional<std::string> type);
  void set_issue_refresh_token(bool issue);
  void set_expires_in(std::uint64_t seconds);
  void set_about_body(std::string body);
  void set_revocation_reachable(bool reachable);
  // Every later refresh with any refresh token is answered "invalid_grant".
  void refuse_refresh();
  // Forgets every access token given out so far (Drive then answers 401 to them).
  void expire_access_tokens();

  // Listing: the body served for each page token ("" for the first page).
  void set_page(const std::string& page_token, std::string body);
  void put_file(FakeDriveFile file);
  std::optional<FakeDriveFile> file(const std::string& id) const;

  std::vector<std::string> revoked_tokens() const;
  std::vector<std::string> refresh_tokens_issued() const;
  std::size_t refreshes() const;

 private:
  std::optional<FakeReply> handle(const FakeRequest& request);
  FakeReply authorize(const FakeRequest& request);
  FakeReply token(const FakeRequest& request);
  FakeReply file_request(const FakeRequest& request, const std::string& id);
  bool authorized(const FakeRequest& request) const;
  std::string issue_access_token();

  FakeGoogleServer& server_;
  const std::string client_id_;

  mutable std::mutex mutex_;
  std::optional<std::string> consent_error_;
  std::optional<std::string> granted_scope_;
  std::optional<std::string> token_type_ = "Bearer";
  bool issue_refresh_token_ = true;
  std::uint64_t expires_in_ = 3599;
  std::string about_body_ = FakeAccount{}.about_body;
  bool revocation_reachable_ = true;
  bool refuse_refresh_ = false;

  struct PendingCode {
    std::string challenge;
    std::string redirect_uri;
  };
  std::map<std::string, PendingCode> codes_;
  std::set<std::string> refresh_tokens_;
  std::vector<std::string> refresh_issued_;
  std::set<std::string> access_tokens_;
  std::vector<std::string> revoked_;
  std::size_t refreshes_ = 0;
  unsigned serial_ = 0;
  std::map<std::string, std::string> pages_;
  std::map<std::string, FakeDriveFile> files_;
};

// Follows a URL as a browser would: GET over HTTPS trusting `ca_pem`, then every redirect, on a
// thread of its own so that the caller (which opened the URL) is not held up.
class FakeBrowser {
 public:
  explicit FakeBrowser(std::string ca_pem) : ca_pem_(std::move(ca_pem)) {}
  ~FakeBrowser();
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  void visit(const std::string& url);
  // Waits for every visit to end; the pages' final status codes and bodies, in visit order.
  std::vector<std::pair<long, std::string>> finish();

 private:
  const std::string ca_pem_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<std::pair<long, std::string>> pages_;
};

// "a=b&c=d" (application/x-www-form-urlencoded) into its pairs, in order.
std::vector<std::pair<std::string, std::string>> decode_form(std::string_view text);
std::string percent_decode(std::string_view text, bool plus_as_space);

}  // namespace quillmere::testing

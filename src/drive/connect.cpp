/*
 * Carries out one Google Drive sign-in under the state's operation lock: it opens a loopback
 * listener, sends the browser to the consent URL, waits for the code, exchanges it with the PKCE
 * verifier, checks the tokens and granted scope, looks up the account, saves the credential and
 * publishes it in the shared authorization. Failures from the scope check through the credential
 * save first revoke the new refresh token. The helpers turn the about reply into an account and
 * turn exceptions from the callback wait into errors.
 */
#include "drive/connect.h"

#include <mutex>

#include "core/json_reader.h"
#include "drive/authorization.h"
#include "drive/client_id.h"
#include "drive/drive_urls.h"
#include "drive/stored_credential.h"
#include "drive/token_endpoint.h"

namespace quillmere::drive {
namespace {

using core::Json;

// Used on the token type, so "Bearer" and "BEARER" both pass.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The account lookup with the new access token: one GET on a new connection, no retry, no refresh.
core::Result<GoogleDriveAccount> fetch_account(const HttpsClient& client, const std::string& access_token) {
  auto url = url_with_query(drive_about_endpoint(client.endpoints()),
                            {{"fields", "user(displayName,emailAddress,photoLink)"}}, kAccountEndpointInvalid);
  if (!url) return std::move(url).take_error();
  HttpRequest request;
  request.url = std::move(*url);
  request.headers.emplace_back("Authorization", "Bearer " + access_token);
  request.fresh_connection = true;
  auto reply = client.send(request);
  // A failed send, a non-2xx status and a cut-off or unreadable body map to three distinct
  // messages.
  if (!reply) return core::fail(kAccountUnreachable);
  if (reply->status < 200 || reply->status > 299) return core::fail(kAccountRefused);
  if (!reply->body_complete) return core::fail(kAccountInvalid);
  auto account = deserialize_about_account(reply->body);
  if (!account) return core::fail(kAccountInvalid);
  return account;
}

bool read_account_text(const Json& user, std::string_view name, std::optional<std::string>& out) {
  const Json* value = core::find_json_member(user, name);
  // A missing or null member leaves `out` empty and succeeds; only a present value that is not a
  // string fails the whole account.
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// Runs the blocking callback wait; an exception that escapes it ends the sign-in.
core::Result<std::string> wait_for_callback(CallbackListener listener, std::string state_value,
                                            const CallbackLimits& limits) {
  try {
    return receive_oauth_callback(std::move(listener), std::move(state_value), limits);
  } catch (...) {
    return core::fail(kCallbackStopped);
  }
}

}  // namespace

core::Result<GoogleDriveAccount> deserialize_about_account(std::string_view body) {
  auto document = core::parse_json_strict(body);
  if (!document) return std::move(document).take_error();
  if (!document->is_object()) return core::fail("expected a map");
  GoogleDriveAccount account;
  const Json* user = core::find_json_member(*document, "user");
  // A body such as {} or {"user":null} gives an account with no members set rather than an error.
  if (user == nullptr || user->is_null()) return account;
  if (!user->is_object()) return core::fail("expected a map for `user`");
  if (!read_account_text(*user, "displayName", account.display_name) ||
      !read_account_text(*user, "emailAddress", account.email_address) ||
      !read_account_text(*user, "photoLink", account.photo_link)) {
    return core::fail("invalid account member");
  }
  return account;
}

core::Result<GoogleDriveStatus> connect_google_drive(GoogleDriveState& state, platform::UrlOpener& browser,
                                                     const CallbackLimits& limits) {
  // Held for the whole attempt, browser wait included, so any other operation that takes this lock
  // waits until the sign-in ends.
  std::lock_guard operation(state.operation_lock);

  auto client_id = resolve_google_client_id();
  if (!client_id) return std::move(client_id).take_error();

  // The listener is opened first because its port goes into the redirect URI, and the same URI is
  // sent in the consent URL and again in the code exchange.
  auto listener = CallbackListener::open();
  if (!listener) return std::move(listener).take_error();
  const std::string redirect_uri = format_redirect_uri(listener->port());
  // The verifier stays local until the token request; only its SHA-256 challenge goes into the
  // browser URL, while the state value goes both into the URL and to the callback wait.
  const std::string verifier = random_url_safe_token(32);
  const std::string state_value = random_url_safe_token(32);
  const std::string challenge = pkce_code_challenge(verifier);

  auto url = build_authorization_url_at(state.client->endpoints().authorization, *client_id, redirect_uri, state_value,
                                        challenge);
  if (!url) return std::move(url).take_error();
  if (!browser.open_url(*url)) return core::fail(kBrowserOpenFailed);  // the listener closes with it

  auto code = wait_for_callback(std::move(*listener), state_value, limits);
  if (!code) return std::move(code).take_error();

  TokenOutcome exchange = request_google_token(*state.client,
                                               {{"client_id", *client_id},
                                                {"code", *code},
                                                {"code_verifier", verifier},
                                                {"grant_type", "authorization_code"},
                                                {"redirect_uri", redirect_uri}},
                                               state.pause);
  if (exchange.kind == TokenOutcomeKind::failure) return core::fail(kCodeExchangeFailed);
  if (exchange.kind == TokenOutcomeKind::grant_refused) return core::fail(kCodeExchangeRefused);
  TokenResponse& tokens = exchange.response;
  // A missing token type is accepted; a present one must be "bearer" in any ASCII case.
  if (tokens.token_type && !equals_ignoring_ascii_case(*tokens.token_type, "bearer")) {
    return core::fail(kUnsupportedTokenType);
  }
  if (!tokens.refresh_token) return core::fail(kNoRefreshToken);

  // From here on Google holds a grant that this attempt may give up; it is revoked before failing.
  const auto give_up = [&](std::string message) -> core::Result<GoogleDriveStatus> {
    (void)revoke_google_token(*state.client, *tokens.refresh_token);
    // Returns the failing step's own message whatever the revocation outcome was.
    return core::fail(std::move(message));
  };

  // A reply without a scope list counts as an empty list, which fails the check and revokes the
  // grant.
  const std::string granted = tokens.scope.value_or("");
  if (!scope_list_contains(granted, kDriveMetadataScope)) return give_up(kScopeNotGranted);

  auto account = fetch_account(*state.client, tokens.access_token);
  if (!account) return give_up(account.error());

  StoredCredential credential{*tokens.refresh_token, granted, *account};
  core::Result<core::Unit> saved = core::fail(kCredentialStoreStopped);
  // An exception from the credential store becomes the same stopped message and, like a returned
  // failure, revokes the grant.
  try {
    saved = save_stored_credential(*state.credential_store, credential);
  } catch (...) {
    saved = core::fail(kCredentialStoreStopped);
  }
  if (!saved) return give_up(saved.error());

  // The credential, access token and its deadline are written together inside `with`, only after
  // the credential is stored; the scan index is invalidated next.
  auto current = state.authorization.with([&](DriveAuthorization& auth) {
    auth.credential = credential;
    auth.access_token = tokens.access_token;
    auth.access_token_expires_at = access_token_deadline(tokens.expires_in);
    auth.credential_loaded = true;
  });
  if (!current) return std::move(current).take_error();
  if (auto invalidated = invalidate_drive_scan_index(state); !invalidated) return std::move(invalidated).take_error();

  return GoogleDriveStatus{true, true, std::move(*account), std::nullopt};
}

}  // namespace quillmere::drive

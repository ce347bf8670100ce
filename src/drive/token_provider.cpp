/*
 * Hands out a Google access token for Drive calls. It uses the cached token in DriveAuthorization
 * while that token has more than kAccessTokenMargin left, and otherwise runs a refresh-token
 * grant. Each access to the authorisation is a short state.authorization.with section, and the
 * network request runs between those sections without the lock. A refused grant clears both the
 * saved and in-memory credential and invalidates the scan index. with_sentence adds a full stop to
 * the lock-unavailable message.
 */
#include "drive/token_provider.h"

#include <optional>

#include "drive/authorization.h"
#include "drive/client_id.h"
#include "drive/stored_credential.h"
#include "drive/token_endpoint.h"

namespace quillmere::drive {
namespace {

// The provider's own wording of the poisoned authorisation lock ends with a full stop.
const std::string kAuthorizationUnavailableSentence = std::string(kAuthorizationUnavailable) + ".";

template <class T>
core::Result<T> with_sentence(core::Result<T> result) {
  // Only the exact kAuthorizationUnavailable error is rewritten; every other message passes
  // unchanged.
  if (!result && result.error() == kAuthorizationUnavailable) return core::fail(kAuthorizationUnavailableSentence);
  return result;
}

}  // namespace

core::Result<core::Unit> require_drive_connection(GoogleDriveState& state) {
  // Not wrapped in with_sentence, so a lock failure here keeps the message without the full stop.
  return state.authorization.with([](DriveAuthorization& auth) -> core::Result<core::Unit> {
    if (!auth.credential) return core::fail(kConnectDriveFirst);
    return core::Unit{};
  });
}

core::Result<std::string> current_access_token(GoogleDriveState& state, bool force) {
  if (!force) {
    auto cached = with_sentence(state.authorization.with([](DriveAuthorization& auth) -> std::optional<std::string> {
      // A token that expires within the margin counts as expired and is refreshed.
      if (auth.access_token && auth.access_token_expires_at > std::chrono::steady_clock::now() + kAccessTokenMargin) {
        return auth.access_token;
      }
      return std::nullopt;
    }));
    if (!cached) return std::move(cached).take_error();
    if (*cached) return std::move(**cached);
  }

  // The client id is resolved before the credential is checked, so its error takes precedence over
  // kConnectDriveFirst.
  auto client_id = resolve_google_client_id();
  if (!client_id) return std::move(client_id).take_error();

  struct Saved {
    std::string refresh_token;
    std::string scope;
  };
  // The refresh token and scope are copied so they stay valid after the lock is released and while
  // the request runs.
  auto saved = with_sentence(state.authorization.with([](DriveAuthorization& auth) -> core::Result<Saved> {
    if (!auth.credential) return core::fail(kConnectDriveFirst);
    return Saved{auth.credential->refresh_token, auth.credential->scope};
  }));
  if (!saved) return std::move(saved).take_error();

  const FormPairs form{
      {"client_id", *client_id}, {"refresh_token", saved->refresh_token}, {"grant_type", "refresh_token"}};
  TokenOutcome outcome = request_google_token(*state.client, form, state.pause);
  switch (outcome.kind) {
    case TokenOutcomeKind::failure: return core::fail(kRefreshFailed);
    // The store clear's result is ignored; setting credential_loaded to true stops
    // ensure_credential_loaded from reading the store again.
    case TokenOutcomeKind::grant_refused:
      (void)clear_stored_credential_async(*state.credential_store);
      (void)state.authorization.with([](DriveAuthorization& auth) {
        auth.credential.reset();
        auth.access_token.reset();
        auth.credential_loaded = true;
      });
      (void)invalidate_drive_scan_index(state);
      return core::fail(kRefreshRefused);
    case TokenOutcomeKind::success: break;
  }

  const TokenResponse& reply = outcome.response;
  // A reply without a scope is checked against the saved scope instead.
  const std::string& granted = reply.scope ? *reply.scope : saved->scope;
  // When the metadata scope is missing, the new token is returned as an error and never cached.
  if (!scope_list_contains(granted, kDriveMetadataScope)) return core::fail(kMetadataScopeLost);

  auto stored = with_sentence(state.authorization.with([&](DriveAuthorization& auth) {
    auth.access_token = reply.access_token;
    // The deadline is counted from the moment the reply is stored, not from when it was sent.
    auth.access_token_expires_at = access_token_deadline(reply.expires_in);
  }));
  if (!stored) return std::move(stored).take_error();
  return reply.access_token;
}

}  // namespace quillmere::drive

/*
 * Answers the status and disconnect commands, each under the operation lock. Status reports
 * unconfigured when the client identifier cannot be resolved, and configured but not connected
 * when the credential cannot be loaded. Otherwise it reads the connection from the authorisation
 * record. Disconnect copies the refresh token, clears the stored credential, forgets the
 * credential and access token, empties the scan index, and only then revokes the token at Google.
 */
#include "drive/drive_status.h"

#include <mutex>

#include "drive/client_id.h"
#include "drive/stored_credential.h"
#include "drive/token_endpoint.h"

namespace quillmere::drive {

GoogleDriveStatus drive_status_snapshot(GoogleDriveState& state, std::optional<std::string> message) {
  GoogleDriveStatus status;
  status.configured = true;
  status.message = std::move(message);
  (void)state.authorization.with([&](DriveAuthorization& auth) {
    if (!auth.credential) return;
    status.connected = true;
    status.account = auth.credential->account;
  });
  return status;
}

GoogleDriveStatus google_drive_status(GoogleDriveState& state) {
  std::lock_guard operation(state.operation_lock);
  auto client_id = resolve_google_client_id();
  // Fields in order: configured, connected, account, message.
  if (!client_id) return {false, false, std::nullopt, client_id.error()};
  auto loaded = ensure_credential_loaded(state);
  if (!loaded) return {true, false, std::nullopt, loaded.error()};
  return drive_status_snapshot(state, std::nullopt);
}

core::Result<GoogleDriveStatus> disconnect_google_drive(GoogleDriveState& state) {
  std::lock_guard operation(state.operation_lock);
  // A credential saved by an earlier run must be known so that it can be revoked.
  (void)ensure_credential_loaded(state);

  std::optional<std::string> refresh_token;
  (void)state.authorization.with([&](DriveAuthorization& auth) {
    if (auth.credential) refresh_token = auth.credential->refresh_token;
  });

  // A failure to clear the store does not stop the disconnect; it only selects the message.
  const bool clear_failed = !clear_stored_credential_async(*state.credential_store).ok();

  auto forgotten = state.authorization.with([](DriveAuthorization& auth) {
    auth.credential.reset();
    auth.access_token.reset();
    auth.credential_loaded = true;
  });
  if (!forgotten) return std::move(forgotten).take_error();
  if (auto invalidated = invalidate_drive_scan_index(state); !invalidated) return std::move(invalidated).take_error();

  // Google is told only after everything local is gone, so a disconnect works offline too.
  const bool revocation_unconfirmed = refresh_token && revoke_google_token(*state.client, *refresh_token);

  // A failed clear takes precedence over an unconfirmed revocation; revocation_unconfirmed can
  // only be true when a refresh token was held.
  const char* message = clear_failed             ? kDisconnectClearFailed
                        : revocation_unconfirmed ? kDisconnectRevocationUnconfirmed
                                                 : kDisconnectDone;
  if (auto client_id = resolve_google_client_id(); !client_id) return std::move(client_id).take_error();
  return GoogleDriveStatus{true, false, std::nullopt, std::string(message)};
}

}  // namespace quillmere::drive

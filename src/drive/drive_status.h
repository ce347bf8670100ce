// google_drive_status (never fails) and disconnect_google_drive (forgets everything locally, then
// revokes the refresh token at Google).
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "drive/drive_state.h"
#include "drive/status_records.h"

namespace quillmere::drive {

inline constexpr const char* kDisconnectClearFailed =
    "Disconnected for this session, but the operating system could not clear the saved credential.";
inline constexpr const char* kDisconnectRevocationUnconfirmed =
    "Disconnected locally, but Google could not confirm revocation. You can remove Quillmere from your Google "
    "Account permissions.";
inline constexpr const char* kDisconnectDone = "Google Drive access was revoked and the local index was cleared.";

// {configured true, connected, the credential's account when connected, message}. Takes the
// authorisation lock for the copy only; a poisoned lock reads as not connected.
GoogleDriveStatus drive_status_snapshot(GoogleDriveState& state, std::optional<std::string> message);

// The status command. Takes the operation lock; never fails.
GoogleDriveStatus google_drive_status(GoogleDriveState& state);

// The disconnect command. Takes the operation lock. Fails only when the authorisation or scan-index
// lock is poisoned or the client identifier is unusable (the last after everything else is done).
core::Result<GoogleDriveStatus> disconnect_google_drive(GoogleDriveState& state);

}  // namespace quillmere::drive

// Access tokens for Drive API requests: the cached one while it has more than 60 s to live, else a
// fresh one from the saved refresh token. A refresh that Google refuses forgets the connection.
#pragma once

#include <chrono>
#include <string>

#include "core/result.h"
#include "drive/drive_state.h"

namespace quillmere::drive {

inline constexpr std::chrono::seconds kAccessTokenMargin{60};

inline constexpr const char* kConnectDriveFirst = "Connect Google Drive before scanning it.";
inline constexpr const char* kRefreshFailed =
    "Google could not refresh Drive access. Check your connection and try again.";
inline constexpr const char* kRefreshRefused = "Google Drive authorization expired. Connect Drive again.";
inline constexpr const char* kMetadataScopeLost = "Google Drive metadata permission is no longer available.";

// The access token, or the message that ends the request. `force` skips the cache. On a refused
// refresh it clears the saved credential, the authorisation and the scan index. Call with the
// operation lock held and the credential loaded; blocks during a refresh.
core::Result<std::string> current_access_token(GoogleDriveState& state, bool force);

// Fails with kConnectDriveFirst when no credential is held, or with the authorisation lock's
// message.
core::Result<core::Unit> require_drive_connection(GoogleDriveState& state);

}  // namespace quillmere::drive

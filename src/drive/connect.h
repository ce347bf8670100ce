// connect_google_drive: the whole installed-application sign-in, from the loopback listener and the
// system browser to the saved credential and the new status.
#pragma once

#include "core/result.h"
#include "drive/drive_state.h"
#include "drive/oauth_callback.h"
#include "drive/status_records.h"
#include "platform/host_services.h"

namespace quillmere::drive {

inline constexpr const char* kBrowserOpenFailed = "Quillmere could not open the system browser for Google sign-in.";
inline constexpr const char* kCallbackStopped = "The Google sign-in callback stopped unexpectedly.";
inline constexpr const char* kCodeExchangeFailed = "Google Drive authorization could not be completed.";
inline constexpr const char* kCodeExchangeRefused = "Google rejected the sign-in callback. Please connect Drive again.";
inline constexpr const char* kUnsupportedTokenType = "Google returned an unsupported authorization token type.";
inline constexpr const char* kNoRefreshToken =
    "Google did not return a reusable Drive authorization. Remove Quillmere from Google Account access and connect "
    "again.";
inline constexpr const char* kScopeNotGranted =
    "Google Drive metadata permission was not granted, so Quillmere did not connect.";
inline constexpr const char* kAccountUnreachable = "Google Drive could not be reached to finish connecting.";
inline constexpr const char* kAccountRefused = "Google Drive did not accept the new authorization.";
inline constexpr const char* kAccountInvalid = "Google Drive returned an invalid account response.";

// The `user` of a Drive about reply (an account without members when `user` is absent or null);
// an error when the body is not a readable about record.
core::Result<GoogleDriveAccount> deserialize_about_account(std::string_view body);

// Runs the sign-in. Holds the operation lock throughout, including the wait of up to the callback
// deadline for the browser. `browser` opens the authorization URL. Blocks.
core::Result<GoogleDriveStatus> connect_google_drive(GoogleDriveState& state, platform::UrlOpener& browser,
                                                     const CallbackLimits& limits = {});

}  // namespace quillmere::drive

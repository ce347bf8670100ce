// What a failure reply of the Drive API becomes, the pause before a retry, and the retry rule every
// Drive API request follows (retries of transport and busy failures, a forced token refresh after
// the first 401).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "drive/drive_state.h"

namespace quillmere::drive {

inline constexpr const char* kDriveBusy = "Google Drive is temporarily busy. Try again shortly.";
inline constexpr const char* kDriveAuthExpired =
    "Google Drive authorization expired. Disconnect and connect Drive again.";
inline constexpr const char* kDriveFileGone = "This Drive file no longer exists or is no longer accessible.";
inline constexpr const char* kDriveNotAllowed = "Google Drive does not allow this action for the selected file.";
inline constexpr const char* kDriveRejected = "Google Drive rejected the request without changing the file.";
inline constexpr const char* kDriveUnreachable =
    "Google Drive could not be reached. Check your connection and try again.";
inline constexpr const char* kDriveUnreadable = "Google Drive returned an unreadable response.";
inline constexpr const char* kDriveInvalidMetadata = "Google Drive returned invalid metadata.";

struct GoogleApiFailure {
  std::string message;
  bool retryable = false;
  friend bool operator==(const GoogleApiFailure&, const GoogleApiFailure&) = default;
};

// Maps a failure status (outside 200-299) and its body to the user's message. The body is read
// strictly; an unreadable one contributes no reasons. Pure; any thread.
GoogleApiFailure map_google_api_failure(std::uint16_t status, std::string_view body);

// The pause before retry number n (0 before the first retry) given a random byte:
// (200 ms << min(n, 4)) + (random_byte % 100) ms.
std::chrono::milliseconds backoff_delay(std::uint32_t n, std::uint8_t random_byte);

// Draws a byte from the operating system and pauses backoff_delay(n, byte) through `pause`.
void retry_backoff(std::uint32_t n, const RetryPause& pause);

// Hands out an access token; force_refresh skips the cached one. The error is the message that
// ends the request.
using AccessTokenProvider = std::function<core::Result<std::string>(bool force_refresh)>;

struct DriveRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> resource_keys;  // X-Goog-Drive-Resource-Keys
  std::optional<std::string> json_body;
};

// Reads a 2xx body as the expected record; an error makes the request end with
// kDriveInvalidMetadata (its own text is dropped).
using DriveReplyReader = std::function<core::Result<core::Unit>(std::string_view body)>;

// Sends `request` through state.client until it has a usable reply or a final failure: at most
// three sends for transport and retryable failures (pauses through state.pause), plus one
// immediate resend with a forced refresh after the first 401. The error is the user's message.
// Call with the operation lock held; blocks the calling thread.
core::Result<core::Unit> send_drive_request(GoogleDriveState& state, const DriveRequest& request,
                                            const AccessTokenProvider& access_token,
                                            const DriveReplyReader& read_reply);

// The same, reading the 2xx body with `read` into a T.
template <class T>
core::Result<T> send_drive_request_as(GoogleDriveState& state, const DriveRequest& request,
                                      const AccessTokenProvider& access_token,
                                      const std::function<core::Result<T>(std::string_view)>& read) {
  std::optional<T> out;
  auto sent = send_drive_request(state, request, access_token, [&](std::string_view body) -> core::Result<core::Unit> {
    auto parsed = read(body);
    if (!parsed) return std::move(parsed).take_error();
    out.emplace(std::move(parsed).value());
    return core::Unit{};
  });
  if (!sent) return std::move(sent).take_error();
  return std::move(*out);
}

}  // namespace quillmere::drive

// The token request (authorization-code exchange and refresh) and the revocation request at
// Google's OAuth endpoints, and how long a received access token is used.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "drive/authorization.h"
#include "drive/drive_state.h"
#include "drive/https_client.h"

namespace quillmere::drive {

struct TokenResponse {
  std::string access_token;
  std::uint64_t expires_in = 0;
  std::optional<std::string> refresh_token;
  std::optional<std::string> token_type;
  std::optional<std::string> scope;
};

enum class TokenOutcomeKind { success, grant_refused, failure };

struct TokenOutcome {
  TokenOutcomeKind kind = TokenOutcomeKind::failure;
  TokenResponse response;  // meaningful with success only
};

// Up to three POSTs of `form` to the token endpoint; retries (after retry_backoff through `pause`)
// only when no reply arrived or on a 5xx. "invalid_grant" (exactly) gives grant_refused; every
// other problem gives failure. Blocks; any thread.
TokenOutcome request_google_token(const HttpsClient& client, const FormPairs& form, const RetryPause& pause);

// One POST of token=... to the revocation endpoint, on a new connection, never resent. True when
// the revocation is NOT confirmed (no reply, or a status outside 200-299); false when Google
// confirmed it. Blocks; any thread.
bool revoke_google_token(const HttpsClient& client, const std::string& token);

// now + min(expires_in, 86,400) seconds on the monotonic clock.
std::chrono::steady_clock::time_point access_token_deadline(std::uint64_t expires_in);
std::chrono::steady_clock::time_point access_token_deadline(std::uint64_t expires_in,
                                                            std::chrono::steady_clock::time_point now);

}  // namespace quillmere::drive

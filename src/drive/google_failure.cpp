/*
 * Turns failure replies of the Drive API into user messages and runs the retry loop every Drive
 * request goes through. read_error_reasons collects the reason strings of the error document.
 * map_google_api_failure weighs the status and those reasons into one message with a retryable
 * flag. send_drive_request loops over state.client, pausing through retry_backoff and
 * backoff_delay between attempts and refreshing the token once after a 401.
 */
#include "drive/google_failure.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/json_reader.h"
#include "platform/random.h"

namespace quillmere::drive {
namespace {

// The reasons of Google's error document, in document order; nullopt when the document is
// unreadable (not JSON, a duplicate member, trailing data, or a member of the wrong type).
std::optional<std::vector<std::string>> read_error_reasons(std::string_view body) {
  auto document = core::parse_json_strict(body);
  if (!document || !document->is_object()) return std::nullopt;
  const core::Json* error = core::find_json_member(*document, "error");
  if (error == nullptr || !error->is_object()) return std::nullopt;
  std::vector<std::string> reasons;
  const core::Json* errors = core::find_json_member(*error, "errors");
  // A document without "errors" is readable and has no reasons. An entry whose reason is missing
  // or null is skipped, but an entry of the wrong type makes the whole document unreadable.
  if (errors == nullptr) return reasons;
  if (!errors->is_array()) return std::nullopt;
  for (const core::Json& entry : *errors) {
    if (!entry.is_object()) return std::nullopt;
    const core::Json* reason = core::find_json_member(entry, "reason");
    if (reason == nullptr || reason->is_null()) continue;
    if (!reason->is_string()) return std::nullopt;
    reasons.push_back(reason->get<std::string>());
  }
  return reasons;
}

}  // namespace

GoogleApiFailure map_google_api_failure(std::uint16_t status, std::string_view body) {
  // An unreadable body yields no reasons, so only the status decides.
  const std::vector<std::string> reasons = read_error_reasons(body).value_or(std::vector<std::string>{});
  const auto has_reason = [&](std::initializer_list<std::string_view> wanted) {
    return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
      return std::find(wanted.begin(), wanted.end(), reason) != wanted.end();
    });
  };
  // The checks run in this order, so busy wins over everything else. A 403 whose body says
  // "rateLimitExceeded" is retryable busy, not kDriveNotAllowed. A 400 with reason "notFound"
  // becomes kDriveFileGone.
  if (status == 429 || (status >= 500 && status <= 599) || has_reason({"rateLimitExceeded", "userRateLimitExceeded"})) {
    return {kDriveBusy, true};
  }
  if (status == 401 || has_reason({"authError"})) return {kDriveAuthExpired, false};
  if (status == 404 || has_reason({"notFound"})) return {kDriveFileGone, false};
  if (status == 403 || has_reason({"insufficientFilePermissions"})) return {kDriveNotAllowed, false};
  return {kDriveRejected, false};
}

std::chrono::milliseconds backoff_delay(std::uint32_t n, std::uint8_t random_byte) {
  const std::uint32_t shift = std::min<std::uint32_t>(n, 4);
  // The shift is capped at 4. n=0 gives 200–299 ms, n=1 gives 400–499 ms, and n=4 or later gives
  // 3200–3299 ms. The byte's range 0..255 is folded by % 100 into the jitter.
  return std::chrono::milliseconds((200LL << shift) + random_byte % 100);
}

void retry_backoff(std::uint32_t n, const RetryPause& pause) {
  std::array<std::uint8_t, 1> byte{};
  platform::fill_random(byte);
  pause(backoff_delay(n, byte[0]));
}

core::Result<core::Unit> send_drive_request(GoogleDriveState& state, const DriveRequest& request,
                                            const AccessTokenProvider& access_token,
                                            const DriveReplyReader& read_reply) {
  std::uint32_t attempt = 0;
  bool force_refresh = false;
  bool retried_after_401 = false;
  for (;;) {
    // force_refresh is cleared right after use, so only the resend that follows the first 401
    // skips the cached token.
    auto token = access_token(force_refresh);
    force_refresh = false;
    if (!token) return std::move(token).take_error();

    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers.emplace_back("Authorization", "Bearer " + token.value());
    if (request.resource_keys) http.headers.emplace_back("X-Goog-Drive-Resource-Keys", *request.resource_keys);
    if (request.json_body) {
      http.headers.emplace_back("Content-Type", "application/json");
      http.body = *request.json_body;
    }

    auto reply = state.client->send(http);
    if (!reply) {
      // attempt counts pauses shared by transport failures and retryable replies. Together they
      // allow three sends, with pauses of n=0 and n=1.
      if (attempt < 2) {
        retry_backoff(attempt, state.pause);
        ++attempt;
        continue;
      }
      return core::fail(kDriveUnreachable);
    }
    // A body cut short fails at once, even on a 2xx status, and is not retried.
    if (!reply->body_complete) return core::fail(kDriveUnreadable);
    if (reply->status >= 200 && reply->status <= 299) {
      if (!read_reply(reply->body)) return core::fail(kDriveInvalidMetadata);
      return core::Unit{};
    }
    // The 401 resend leaves attempt alone and happens only once. A second 401 goes on to
    // map_google_api_failure and becomes kDriveAuthExpired.
    if (reply->status == 401 && !retried_after_401) {
      retried_after_401 = true;
      force_refresh = true;
      continue;
    }
    GoogleApiFailure failure = map_google_api_failure(reply->status, reply->body);
    if (failure.retryable && attempt < 2) {
      retry_backoff(attempt, state.pause);
      ++attempt;
      continue;
    }
    return core::fail(std::move(failure.message));
  }
}

}  // namespace quillmere::drive

/*
 * Sends form-encoded POSTs to Google's token and revocation endpoints and turns the replies into a
 * TokenOutcome or a bool. request_google_token makes at most kTokenAttempts sends. It reads a 2xx
 * body with read_token_response and any other final reply with outcome_of_error_reply.
 * access_token_deadline caps how long a received token is used.
 */
#include "drive/token_endpoint.h"

#include <algorithm>

#include "core/json_reader.h"
#include "drive/google_failure.h"

namespace quillmere::drive {
namespace {

constexpr int kTokenAttempts = 3;
constexpr std::uint64_t kMaxAccessTokenSeconds = 86'400;

// An optional text member: absent and null both give nullopt; another type makes the body unreadable.
bool read_optional_text(const core::Json& object, std::string_view name, std::optional<std::string>& out) {
  const core::Json* member = core::find_json_member(object, name);
  if (member == nullptr || member->is_null()) return true;
  if (!member->is_string()) return false;
  out = member->get<std::string>();
  return true;
}

// access_token and expires_in are required and must read as text and an unsigned 64-bit number;
// the three optional members reject the whole reply only when they hold a non-text, non-null
// value.
std::optional<TokenResponse> read_token_response(std::string_view body) {
  auto document = core::parse_json_strict(body);
  if (!document || !document->is_object()) return std::nullopt;
  TokenResponse response;
  const core::Json* access_token = core::find_json_member(*document, "access_token");
  const core::Json* expires_in = core::find_json_member(*document, "expires_in");
  if (access_token == nullptr || expires_in == nullptr) return std::nullopt;
  auto token_text = core::read_json_string(*access_token);
  auto lifetime = core::read_json_u64(*expires_in);
  if (!token_text || !lifetime) return std::nullopt;
  response.access_token = std::move(token_text).value();
  response.expires_in = lifetime.value();
  if (!read_optional_text(*document, "refresh_token", response.refresh_token) ||
      !read_optional_text(*document, "token_type", response.token_type) ||
      !read_optional_text(*document, "scope", response.scope)) {
    return std::nullopt;
  }
  return response;
}

TokenOutcome outcome_of_error_reply(std::string_view body) {
  auto document = core::parse_json_strict(body);
  // Returning {} gives the default kind, failure.
  if (!document || !document->is_object()) return {};
  const core::Json* error = core::find_json_member(*document, "error");
  if (error == nullptr || !error->is_string()) return {};
  // Only the exact text invalid_grant is recognised; any other error value, or a body that is not
  // JSON, gives failure.
  if (error->get<std::string>() == "invalid_grant") return {TokenOutcomeKind::grant_refused, {}};
  return {};
}

}  // namespace

TokenOutcome request_google_token(const HttpsClient& client, const FormPairs& form, const RetryPause& pause) {
  HttpRequest request;
  request.method = "POST";
  request.url = client.endpoints().token;
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = encode_form(form);

  // For example, sends happen at attempts 0, 1 and 2, with backoff numbered 0 and 1 between them;
  // a third missing reply returns failure.
  for (int attempt = 0; attempt < kTokenAttempts; ++attempt) {
    const bool last = attempt == kTokenAttempts - 1;
    auto reply = client.send(request);
    if (!reply) {
      if (last) return {};
      retry_backoff(static_cast<std::uint32_t>(attempt), pause);
      continue;
    }
    // A truncated body ends the request at once, without a retry.
    if (!reply->body_complete) return {};
    if (reply->status >= 200 && reply->status <= 299) {
      auto response = read_token_response(reply->body);
      if (!response) return {};
      return {TokenOutcomeKind::success, std::move(*response)};
    }
    // A 5xx on the last attempt falls through to error parsing, so its body can still yield
    // grant_refused.
    if (reply->status >= 500 && reply->status <= 599 && !last) {
      retry_backoff(static_cast<std::uint32_t>(attempt), pause);
      continue;
    }
    // 4xx and other non-2xx statuses are never retried.
    return outcome_of_error_reply(reply->body);
  }
  return {};
}

bool revoke_google_token(const HttpsClient& client, const std::string& token) {
  HttpRequest request;
  request.method = "POST";
  request.url = client.endpoints().revocation;
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = encode_form({{"token", token}});
  request.fresh_connection = true;
  auto reply = client.send(request);
  // The sense is inverted: a send failure or a non-2xx status returns true.
  return !reply || reply->status < 200 || reply->status > 299;
}

std::chrono::steady_clock::time_point access_token_deadline(std::uint64_t expires_in) {
  return access_token_deadline(expires_in, std::chrono::steady_clock::now());
}

std::chrono::steady_clock::time_point access_token_deadline(std::uint64_t expires_in,
                                                            std::chrono::steady_clock::time_point now) {
  // For example, expires_in 3,600 gives now plus one hour, while 200,000 is capped to 86,400
  // seconds; the cap also keeps the signed cast in range.
  return now + std::chrono::seconds(static_cast<std::int64_t>(std::min(expires_in, kMaxAccessTokenSeconds)));
}

}  // namespace quillmere::drive

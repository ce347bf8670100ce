/*
 * Builds the strings of one browser sign-in: the loopback redirect URI, random tokens, the PKCE
 * challenge, form encoding, the consent URL and the search in a granted scope list.
 * build_authorization_url_at checks the endpoint with the curl URL parser and then appends a query
 * made by encode_form, which encodes each side of each pair with form_urlencode.
 */
#include "drive/authorization.h"

#include <curl/curl.h>
#include <openssl/sha.h>

#include <array>
#include <memory>
#include <vector>

#include "core/encoding.h"
#include "drive/https_client.h"
#include "platform/random.h"

namespace quillmere::drive {

std::string format_redirect_uri(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + kCallbackPath;
}

// Example: 32 random bytes give a 43-character token, since unpadded base64url writes four
// characters for every three bytes.
std::string random_url_safe_token(std::size_t byte_count) {
  std::vector<std::uint8_t> bytes(byte_count);
  platform::fill_random(bytes);
  return core::base64url_encode_unpadded(bytes);
}

std::string pkce_code_challenge(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  // The hash covers the verifier's characters exactly as given; the 32-byte digest also encodes to
  // 43 characters.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return core::base64url_encode_unpadded(digest);
}

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The unsigned copy keeps bytes above 0x7F from going negative in the shift and mask; example:
    // "a b/é" (é as C3 A9) becomes "a+b%2F%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

std::string encode_form(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // An empty name or value still yields its "=", and an empty pair list gives an empty string.
    if (!out.empty()) out.push_back('&');
    out += form_urlencode(name);
    out.push_back('=');
    out += form_urlencode(value);
  }
  return out;
}

core::Result<std::string> build_authorization_url(std::string_view client_id, std::string_view redirect_uri,
                                                  std::string_view state, std::string_view code_challenge) {
  return build_authorization_url_at(google_endpoints().authorization, client_id, redirect_uri, state, code_challenge);
}

core::Result<std::string> build_authorization_url_at(std::string_view endpoint, std::string_view client_id,
                                                     std::string_view redirect_uri, std::string_view state,
                                                     std::string_view code_challenge) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) return core::fail(kAuthorizationEndpointInvalid);
  const std::string endpoint_text(endpoint);
  if (curl_url_set(url.get(), CURLUPART_URL, endpoint_text.c_str(), 0) != CURLUE_OK) {
    return core::fail(kAuthorizationEndpointInvalid);
  }
  // The pairs go out in this order, and the redirect URI's colons and slashes appear in the query
  // as %3A and %2F.
  const std::string query = encode_form({
      {"client_id", std::string(client_id)},
      {"redirect_uri", std::string(redirect_uri)},
      {"response_type", "code"},
      {"scope", kDriveMetadataScope},
      {"code_challenge", std::string(code_challenge)},
      {"code_challenge_method", "S256"},
      {"prompt", "consent"},
      {"state", std::string(state)},
  });
  // The query is appended as encoded here: the URL library would rewrite escapes in lower case.
  char* base = nullptr;
  // Any query or fragment already in the endpoint is removed, so the encoded pairs form the whole
  // query; the text from curl_url_get is released with curl_free once copied.
  if (curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &base, 0) != CURLUE_OK) {
    return core::fail(kAuthorizationEndpointInvalid);
  }
  std::string out = std::string(base) + "?" + query;
  curl_free(base);
  return out;
}

bool scope_list_contains(std::string_view scope_list, std::string_view wanted) {
  const auto separator = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  std::size_t pos = 0;
  while (pos < scope_list.size()) {
    while (pos < scope_list.size() && separator(scope_list[pos])) ++pos;
    std::size_t end = pos;
    while (end < scope_list.size() && !separator(scope_list[end])) ++end;
    // Pieces must match in full, so a list holding only ".../drive.metadata.readonly" does not
    // contain ".../drive.metadata"; an empty `wanted` never matches because only non-empty pieces
    // are compared.
    if (end > pos && scope_list.substr(pos, end - pos) == wanted) return true;
    pos = end;
  }
  return false;
}

}  // namespace quillmere::drive

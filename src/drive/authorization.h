// The pieces of one Google sign-in attempt: the loopback redirect URI, a PKCE verifier and its S256
// challenge, the state value, the authorization URL, and the scope-list search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillmere::drive {

inline constexpr const char* kDriveMetadataScope = "https://www.googleapis.com/auth/drive.metadata";
inline constexpr const char* kCallbackPath = "/oauth2/callback";
inline constexpr const char* kAuthorizationEndpointInvalid = "The Google authorization endpoint is invalid";

// "http://127.0.0.1:{port}/oauth2/callback".
std::string format_redirect_uri(std::uint16_t port);

// base64url (no padding) of `byte_count` fresh bytes from the operating system.
std::string random_url_safe_token(std::size_t byte_count);

// base64url (no padding) of SHA-256 of the verifier's bytes (PKCE S256).
std::string pkce_code_challenge(std::string_view verifier);

// The application/x-www-form-urlencoded serialisation of one name or value: ASCII alphanumerics
// and "*-._" unchanged, space as "+", every other byte as "%XX" (upper-case hex).
std::string form_urlencode(std::string_view text);

using FormPairs = std::vector<std::pair<std::string, std::string>>;
// "name=value" pairs, each side encoded with form_urlencode, joined by "&".
std::string encode_form(const FormPairs& pairs);

// The consent URL on Google's authorization endpoint (from google_endpoints()), or
// kAuthorizationEndpointInvalid.
core::Result<std::string> build_authorization_url(std::string_view client_id, std::string_view redirect_uri,
                                                  std::string_view state, std::string_view code_challenge);
// The same on a given endpoint (the Drive state's client knows which one is in use).
core::Result<std::string> build_authorization_url_at(std::string_view endpoint, std::string_view client_id,
                                                     std::string_view redirect_uri, std::string_view state,
                                                     std::string_view code_challenge);

// True when the list, split at runs of ASCII white space (tab, LF, FF, CR, space; not VT), holds
// a piece equal to `wanted` byte for byte.
bool scope_list_contains(std::string_view scope_list, std::string_view wanted);

}  // namespace quillmere::drive

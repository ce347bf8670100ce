/*
 * Builds the Drive API request URLs from the configured endpoints. libcurl's URL parser is used
 * only to check an endpoint and to ask whether it has a host or a query. The final text is always
 * joined by hand, so the endpoint keeps its own spelling. url_with_query appends encoded form
 * pairs. build_drive_file_url appends one percent-encoded file identifier and a fixed query.
 */
#include "drive/drive_urls.h"

#include <curl/curl.h>

#include <memory>

namespace quillmere::drive {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

UrlHandle parse_url(std::string_view text) {
  UrlHandle url(curl_url(), curl_url_cleanup);
  if (!url) return url;
  const std::string owned(text);
  // CURLU_NON_SUPPORT_SCHEME lets a scheme the library does not know still parse. A failed parse
  // resets the handle, so callers only need to test for an empty handle.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) url.reset();
  return url;
}

std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::string drive_files_endpoint(const GoogleEndpoints& endpoints) { return endpoints.drive_api + "/files"; }
std::string drive_about_endpoint(const GoogleEndpoints& endpoints) { return endpoints.drive_api + "/about"; }

core::Result<std::string> url_with_query(std::string_view endpoint, const FormPairs& query,
                                         std::string_view invalid_message) {
  UrlHandle url = parse_url(endpoint);
  if (!url) return core::fail(std::string(invalid_message));
  // Joined as text rather than re-serialised by the parser, which would lower-case the escapes.
  const bool has_query = get_part(url.get(), CURLUPART_QUERY).has_value();
  return std::string(endpoint) + (has_query ? "&" : "?") + encode_form(query);
}

std::string encode_path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Controls, space, bytes 0x7F and up, and the listed delimiters are escaped. "/" and "%" are
    // included, so an identifier "a/b" stays the single segment "a%2Fb" and an existing "%41" is
    // sent as "%2541".
    const bool escape = byte <= 0x20 || byte >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                        c == '`' || c == '{' || c == '}' || c == '/' || c == '%';
    if (!escape) {
      out.push_back(c);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

core::Result<std::string> build_drive_file_url(std::string_view files_endpoint, std::string_view file_id,
                                               std::string_view fields) {
  UrlHandle url = parse_url(files_endpoint);
  if (!url) return core::fail(kFilesEndpointInvalid);
  // Only a URL with a host and no query of its own can take one more path segment here.
  auto host = get_part(url.get(), CURLUPART_HOST);
  // The raw text is also searched for "#", because a fragment would swallow the segment and query
  // appended below.
  if (!host || host->empty() || get_part(url.get(), CURLUPART_QUERY) ||
      files_endpoint.find('#') != std::string_view::npos) {
    return core::fail(kFileEndpointInvalid);
  }
  std::string out(files_endpoint);
  if (out.back() != '/') out.push_back('/');
  out += encode_path_segment(file_id);
  out += '?';
  out += encode_form({{"supportsAllDrives", "true"}, {"fields", std::string(fields)}});
  return out;
}

}  // namespace quillmere::drive

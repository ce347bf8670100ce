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

bool set_query(CURLU* url, const FormPairs& query) {
  const std::string encoded = encode_form(query);
  return curl_url_set(url, CURLUPART_QUERY, encoded.c_str(), 0) == CURLUE_OK;
}

}  // namespace

std::string drive_files_endpoint(const GoogleEndpoints& endpoints) { return endpoints.drive_api + "/files"; }
std::string drive_about_endpoint(const GoogleEndpoints& endpoints) { return endpoints.drive_api + "/about"; }

core::Result<std::string> url_with_query(std::string_view endpoint, const FormPairs& query,
                                         std::string_view invalid_message) {
  UrlHandle url = parse_url(endpoint);
  if (!url || !set_query(url.get(), query)) return core::fail(std::string(invalid_message));
  auto text = get_part(url.get(), CURLUPART_URL);
  if (!text) return core::fail(std::string(invalid_message));
  return std::move(*text);
}

std::string encode_path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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
  // Only a URL with a host has a path that can take one more segment.
  auto host = get_part(url.get(), CURLUPART_HOST);
  auto path = get_part(url.get(), CURLUPART_PATH);
  if (!host || host->empty() || !path) return core::fail(kFileEndpointInvalid);
  if (path->empty() || path->back() != '/') path->push_back('/');
  *path += encode_path_segment(file_id);
  if (curl_url_set(url.get(), CURLUPART_PATH, path->c_str(), 0) != CURLUE_OK ||
      !set_query(url.get(), {{"supportsAllDrives", "true"}, {"fields", std::string(fields)}})) {
    return core::fail(kFileEndpointInvalid);
  }
  auto text = get_part(url.get(), CURLUPART_URL);
  if (!text) return core::fail(kFileEndpointInvalid);
  return std::move(*text);
}

}  // namespace quillmere::drive

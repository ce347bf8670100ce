// The Drive API addresses the commands send requests to, built on the configured API base.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "drive/authorization.h"
#include "drive/https_client.h"

namespace quillmere::drive {

inline constexpr const char* kFilesEndpointInvalid = "The Google Drive files endpoint is invalid";
inline constexpr const char* kFileEndpointInvalid = "The Google Drive file endpoint is invalid";
inline constexpr const char* kAccountEndpointInvalid = "The Google Drive account endpoint is invalid";

// "{drive_api}/files" and "{drive_api}/about".
std::string drive_files_endpoint(const GoogleEndpoints& endpoints);
std::string drive_about_endpoint(const GoogleEndpoints& endpoints);

// `endpoint` with `query` (form pairs, encoded) as its query; `invalid_message` when the endpoint
// does not parse as a URL.
core::Result<std::string> url_with_query(std::string_view endpoint, const FormPairs& query,
                                         std::string_view invalid_message);

// The files endpoint with `file_id` as one more path segment (percent-encoded so that "/" and "%"
// stay inside it) and the query supportsAllDrives=true&fields={fields}.
core::Result<std::string> build_drive_file_url(std::string_view files_endpoint, std::string_view file_id,
                                               std::string_view fields);

// The path-segment percent-encoding of `text`.
std::string encode_path_segment(std::string_view text);

}  // namespace quillmere::drive

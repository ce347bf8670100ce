/*
 * Turns Drive JSON replies into file records and then into scan entries: table-driven readers fill
 * DriveFileMetadata and DriveFileListResponse from either a JSON object or a positional array,
 * validate_drive_file checks the required fields and assigns random scan and parent identifiers,
 * and the serialisers write the scan result back as JSON. One DriveParentMap kept across calls to
 * validate_drive_file gives files with the same Drive parent the same parent identifier.
 */
#include "drive/drive_records.h"

#include <array>
#include <charconv>

#include "platform/random.h"

namespace quillmere::drive {
namespace {

using core::Json;

constexpr std::string_view kGoogleTypePrefix = "application/vnd.google-apps.";
constexpr const char* kMissingMetadata =
    "Skipped one Drive item because Google did not return required safety metadata.";
constexpr const char* kMissingSize = "Skipped one uploaded Drive file because Google did not return its file size.";
constexpr const char* kInvalidSize = "Skipped one Drive item because Google returned an invalid file size.";

// Each reader takes the member's value (never null here) and stores it into the record.
template <class Record>
using MemberReader = core::Result<core::Unit> (*)(const Json& value, Record& record);

// Pairs a JSON member name with the reader that stores it; an entry's position in its table is
// also its index in the array form.
template <class Record>
struct Member {
  std::string_view name;
  MemberReader<Record> read;
};

// Object form: each table entry is looked up by name in table order, absent members are skipped
// and the first reader error is returned unchanged. Array form: element i goes to entry i, and the
// length must lie between required_positions and N; for file metadata both are 15, for the list
// reply 2 and 3.
template <class Record, std::size_t N>
core::Result<core::Unit> read_members(const Json& value, const std::array<Member<Record>, N>& members, Record& record,
                                      std::size_t required_positions) {
  if (value.is_object()) {
    for (const auto& member : members) {
      const Json* found = core::find_json_member(value, member.name);
      if (found == nullptr) continue;
      if (auto read = member.read(*found, record); !read) return read;
    }
    return core::Unit{};
  }
  if (value.is_array()) {
    // The record as the sequence of its member values, in declared order.
    if (value.size() < required_positions || value.size() > N) return core::fail("invalid length");
    // Array elements reach the readers even when null, so each reader decides what null means.
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto read = members[i].read(value[i], record); !read) return read;
    }
    return core::Unit{};
  }
  return core::fail("invalid type: " + core::describe_json_value(value) + ", expected a record");
}

// Optional text: null means not given.
core::Result<core::Unit> read_optional_text(const Json& value, std::optional<std::string>& out) {
  // Null clears any value set earlier; a non-null value must be a JSON string.
  if (value.is_null()) {
    out.reset();
    return core::Unit{};
  }
  auto text = core::read_json_string(value);
  if (!text) return std::move(text).take_error();
  out = std::move(*text);
  return core::Unit{};
}

// Each expansion is a lambda without captures, so it converts to the plain function pointer that
// MemberReader names.
#define QM_TEXT_MEMBER(field) [](const Json& v, DriveFileMetadata& r) { return read_optional_text(v, r.field); }

// The order fixes the positional layout: in the array form element 0 is the id, element 7 the
// parents and element 14 the capabilities.
const std::array<Member<DriveFileMetadata>, 15> kMetadataMembers{{
    {"id", QM_TEXT_MEMBER(id)},
    {"name", QM_TEXT_MEMBER(name)},
    {"mimeType", QM_TEXT_MEMBER(mime_type)},
    {"size", QM_TEXT_MEMBER(size)},
    {"modifiedTime", QM_TEXT_MEMBER(modified_time)},
    {"createdTime", QM_TEXT_MEMBER(created_time)},
    {"viewedByMeTime", QM_TEXT_MEMBER(viewed_by_me_time)},
    {"parents",
     [](const Json& v, DriveFileMetadata& r) -> core::Result<core::Unit> {
       // Null leaves the parents as they were; any other value goes through
       // read_json_string_array.
       if (v.is_null()) return core::Unit{};
       auto parents = core::read_json_string_array(v);
       if (!parents) return std::move(parents).take_error();
       r.parents = std::move(*parents);
       return core::Unit{};
     }},
    {"driveId", QM_TEXT_MEMBER(drive_id)},
    {"version", QM_TEXT_MEMBER(version)},
    {"md5Checksum", QM_TEXT_MEMBER(md5_checksum)},
    {"sha1Checksum", QM_TEXT_MEMBER(sha1_checksum)},
    {"resourceKey", QM_TEXT_MEMBER(resource_key)},
    {"webViewLink", QM_TEXT_MEMBER(web_view_link)},
    {"capabilities",
     [](const Json& v, DriveFileMetadata& r) -> core::Result<core::Unit> {
       if (v.is_null()) return core::Unit{};
       auto capabilities = deserialize_drive_capabilities(v);
       if (!capabilities) return std::move(capabilities).take_error();
       r.capabilities = *capabilities;
       return core::Unit{};
     }},
}};

#undef QM_TEXT_MEMBER

const std::array<Member<DriveFileListResponse>, 3> kListMembers{{
    {"files",
     [](const Json& v, DriveFileListResponse& r) -> core::Result<core::Unit> {
       // `files` must be a sequence, and one bad entry fails the whole page rather than being
       // skipped.
       if (!v.is_array()) return core::fail("invalid type: " + core::describe_json_value(v) + ", expected a sequence");
       r.files.reserve(v.size());
       for (const auto& entry : v) {
         auto file = deserialize_drive_file_metadata(entry);
         if (!file) return std::move(file).take_error();
         r.files.push_back(std::move(*file));
       }
       return core::Unit{};
     }},
    {"nextPageToken", [](const Json& v, DriveFileListResponse& r) { return read_optional_text(v, r.next_page_token); }},
    {"incompleteSearch",
     [](const Json& v, DriveFileListResponse& r) -> core::Result<core::Unit> {
       // Unlike the text members, this one has no null case of its own; the value goes straight to
       // read_json_bool.
       auto flag = core::read_json_bool(v);
       if (!flag) return std::move(flag).take_error();
       r.incomplete_search = *flag;
       return core::Unit{};
     }},
}};

// An absent value never matches; hex letters may be of either case, and the chosen checksum is
// lowered afterwards.
bool is_hex_of_length(const std::optional<std::string>& text, std::size_t length) {
  if (!text || text->size() != length) return false;
  for (const char c : *text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An optional "+" and then one or more ASCII digits within the unsigned 64-bit range.
std::optional<std::uint64_t> parse_drive_size(std::string_view text) {
  // Only one leading '+' is removed; from_chars rejects a second '+', a '-' and values above
  // 2^64-1. Examples: "+42" gives 42, while "12a" and "" give nullopt because the whole text must
  // be consumed.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

core::Result<DriveCapabilities> deserialize_drive_capabilities(const Json& value) {
  if (!value.is_object()) return core::fail("invalid type: " + core::describe_json_value(value) + ", expected a map");
  DriveCapabilities capabilities;
  // canTrash is the only member read; when it is absent the DriveCapabilities default stays.
  if (const Json* can_trash = core::find_json_member(value, "canTrash")) {
    auto flag = core::read_json_bool(*can_trash);
    if (!flag) return std::move(flag).take_error();
    capabilities.can_trash = *flag;
  }
  return capabilities;
}

core::Result<DriveFileMetadata> deserialize_drive_file_metadata(const Json& value) {
  DriveFileMetadata metadata;
  // Passing the table size as the required positions makes the array form need all 15 elements.
  if (auto read = read_members(value, kMetadataMembers, metadata, kMetadataMembers.size()); !read) {
    return std::move(read).take_error();
  }
  return metadata;
}

core::Result<DriveFileListResponse> deserialize_drive_file_list_response(std::string_view body) {
  auto document = core::parse_json_strict(body);
  if (!document) return std::move(document).take_error();
  DriveFileListResponse response;
  // In the sequence form `files` and `nextPageToken` are required, `incompleteSearch` may be missing.
  if (auto read = read_members(*document, kListMembers, response, 2); !read) return std::move(read).take_error();
  return response;
}

std::optional<DriveChecksum> pick_drive_checksum(const std::optional<std::string>& md5,
                                                 const std::optional<std::string>& sha1) {
  // MD5 wins when both are usable; a malformed MD5 falls through to SHA-1, and when neither fits
  // there is no checksum. Example: 32 hex digits in upper case come back lowered with the
  // algorithm "md5".
  if (is_hex_of_length(md5, 32)) return DriveChecksum{ascii_lower(*md5), "md5"};
  if (is_hex_of_length(sha1, 40)) return DriveChecksum{ascii_lower(*sha1), "sha1"};
  return std::nullopt;
}

core::Result<ValidatedDriveFile> validate_drive_file(DriveFileMetadata metadata, DriveParentMap& parents) {
  // All five members must be present; id, name and version must also be non-empty, while an empty
  // MIME type or modified time passes.
  if (!metadata.id || !metadata.name || !metadata.mime_type || !metadata.modified_time || !metadata.version ||
      metadata.id->empty() || metadata.name->empty() || metadata.version->empty()) {
    return core::fail(kMissingMetadata);
  }

  // A fresh random identifier on every call, so a file's scan id differs between scans; the Drive
  // id goes to the index entry instead.
  std::string scan_id = platform::new_uuid_v4();

  std::string parent_id;
  if (metadata.parents && !metadata.parents->empty()) {
    // Only the first parent counts. The key pairs the shared drive id, or "my-drive", with that
    // parent id, e.g. "my-drive:abc"; the first file with a key creates its UUID and later files
    // with the same key reuse it.
    std::string key = metadata.drive_id.value_or("my-drive") + ":" + metadata.parents->front();
    auto [slot, inserted] = parents.try_emplace(std::move(key));
    if (inserted) slot->second = platform::new_uuid_v4();
    parent_id = slot->second;
  } else {
    // A file without parents gets a parent id of its own, built from its scan id, so no two
    // unparented files share one.
    parent_id = "unparented-" + scan_id;
  }

  std::uint64_t size = 0;
  // Only Google-native types, whose MIME type starts with the google-apps prefix, may lack a size
  // and get 0; a size that fails to parse skips the file, and a larger one is capped at
  // kMaxDriveSizeBytes.
  if (!metadata.size) {
    if (!metadata.mime_type->starts_with(kGoogleTypePrefix)) return core::fail(kMissingSize);
  } else {
    const auto parsed = parse_drive_size(*metadata.size);
    if (!parsed) return core::fail(kInvalidSize);
    size = std::min(*parsed, kMaxDriveSizeBytes);
  }

  auto checksum = pick_drive_checksum(metadata.md5_checksum, metadata.sha1_checksum);
  // Missing capabilities mean the file is reported as not trashable.
  const bool can_trash = metadata.capabilities && metadata.capabilities->can_trash;

  ValidatedDriveFile out;
  out.index_entry.file_id = *metadata.id;
  out.index_entry.version = std::move(*metadata.version);
  out.index_entry.resource_key = std::move(metadata.resource_key);
  DriveScanFile& file = out.file;
  file.id = std::move(scan_id);
  file.name = std::move(*metadata.name);
  file.size_bytes = size;
  file.modified_at = std::move(*metadata.modified_time);
  file.created_at = std::move(metadata.created_time);
  file.last_viewed_at = std::move(metadata.viewed_by_me_time);
  file.mime_type = std::move(metadata.mime_type);
  if (checksum) {
    file.checksum = std::move(checksum->checksum);
    file.checksum_algorithm = std::move(checksum->algorithm);
  }
  file.parent_id = std::move(parent_id);
  file.web_view_link = std::move(metadata.web_view_link);
  file.can_trash = can_trash;
  return out;
}

void serialize_drive_scan_file(core::JsonWriter& out, const DriveScanFile& file) {
  out.begin_object()
      .member("id", file.id)
      .member("name", file.name)
      .member("sizeBytes", file.size_bytes)
      .member("modifiedAt", file.modified_at)
      .member("createdAt", file.created_at)
      .member("lastViewedAt", file.last_viewed_at)
      .member("mimeType", file.mime_type)
      .member("checksum", file.checksum)
      .member("checksumAlgorithm", file.checksum_algorithm)
      .member("parentId", file.parent_id)
      .member("webViewLink", file.web_view_link)
      .member("canTrash", file.can_trash)
      .end_object();
}

std::string serialize_drive_scan_result(const DriveScanResult& result) {
  core::JsonWriter out;
  // The reservation is an estimate of 256 bytes plus 400 per file; for example, 10 files reserve
  // 4,256 bytes.
  out.reserve(256 + result.files.size() * 400);
  out.begin_object().key("files").begin_array();
  for (const auto& file : result.files) serialize_drive_scan_file(out, file);
  out.end_array();
  // Totals and warnings follow the files array and `truncated` closes the object, which fixes the
  // member order of the written JSON.
  out.member("totalSizeBytes", result.total_size_bytes).member("warningCount", result.warning_count);
  out.key("warnings").begin_array();
  for (const auto& warning : result.warnings) out.value(warning);
  out.end_array();
  out.member("truncated", result.truncated).end_object();
  return std::move(out).str();
}

}  // namespace quillmere::drive

#include "local/records.h"

#include "core/json_writer.h"

namespace quillmere::local {
namespace {

void write_scan_file(core::JsonWriter& w, const ScanFile& f) {
  w.begin_object()
      .member("id", f.id)
      .member("path", f.path)
      .member("name", f.name)
      .member("extension", f.extension)
      .member("sizeBytes", f.size_bytes)
      .member("modifiedMs", f.modified_ms)
      .member("createdMs", f.created_ms)
      .member("accessedMs", f.accessed_ms)
      .member("checksum", f.checksum)
      .key("checksumAlgorithm");
  if (f.checksum) {
    w.value("sha256");
  } else {
    w.null();
  }
  w.end_object();
}

void write_scan_warning(core::JsonWriter& w, const ScanWarning& warning) {
  w.begin_object().member("path", warning.path).member("message", warning.message).end_object();
}

void write_trash_failure(core::JsonWriter& w, const TrashFailure& failure) {
  w.begin_object().member("id", failure.id).member("message", failure.message).end_object();
}

void write_warnings(core::JsonWriter& w, const std::vector<ScanWarning>& warnings) {
  w.begin_array();
  for (const auto& warning : warnings) write_scan_warning(w, warning);
  w.end_array();
}

}  // namespace

std::string serialize_scan_file(const ScanFile& file) {
  core::JsonWriter w;
  write_scan_file(w, file);
  return std::move(w).str();
}

std::string serialize_scan_warning(const ScanWarning& warning) {
  core::JsonWriter w;
  write_scan_warning(w, warning);
  return std::move(w).str();
}

std::string serialize_trash_failure(const TrashFailure& failure) {
  core::JsonWriter w;
  write_trash_failure(w, failure);
  return std::move(w).str();
}

std::string serialize_scan_warnings_field(const std::vector<ScanWarning>& warnings) {
  core::JsonWriter w;
  write_warnings(w, warnings);
  return std::move(w).str();
}

std::string serialize_scan_result(const ScanResult& r) {
  core::JsonWriter w;
  // A file record is about 300 bytes of JSON; reserving avoids re-copying tens of megabytes.
  w.reserve(256 + r.files.size() * 320);
  w.begin_object().member("root", r.root).key("files").begin_array();
  for (const auto& file : r.files) write_scan_file(w, file);
  w.end_array()
      .member("totalSizeBytes", r.total_size_bytes)
      .member("scannedDirectories", r.scanned_directories)
      .member("scannedEntries", r.scanned_entries)
      .member("skippedEntries", r.skipped_entries)
      .member("truncated", r.truncated)
      .member("warningCount", r.warning_count)
      .member("warningsTruncated", r.warnings_truncated)
      .key("warnings");
  write_warnings(w, r.warnings);
  w.end_object();
  return std::move(w).str();
}

std::string serialize_trash_result(const TrashResult& r) {
  core::JsonWriter w;
  w.begin_object().key("trashedIds").begin_array();
  for (const auto& id : r.trashed_ids) w.value(id);
  w.end_array().key("failed").begin_array();
  for (const auto& failure : r.failed) write_trash_failure(w, failure);
  w.end_array().end_object();
  return std::move(w).str();
}

}  // namespace quillmere::local

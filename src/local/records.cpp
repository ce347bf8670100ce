#include "local/records.h"

#include <charconv>
#include <string_view>

#include "core/json_writer.h"

namespace quillmere::local {
namespace {

// The records are written by one set of functions over a sink: a Measure sink counts the bytes, an
// Emit sink appends them. A reply is measured first and then written into a buffer of exactly
// that size, so a 100,000-file answer is never copied to grow.
class Measure {
 public:
  void raw(std::string_view json) { size_ += json.size(); }
  void text(std::string_view value) { size_ += core::json_string_length(value); }
  void number(std::uint64_t value) { size_ += core::decimal_length(value); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

class Emit {
 public:
  explicit Emit(std::size_t size) { out_.reserve(size); }
  void raw(std::string_view json) { out_.append(json); }
  void text(std::string_view value) { core::append_json_string(out_, value); }
  void number(std::uint64_t value) {
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, written.ptr);
  }
  std::string take() && { return std::move(out_); }

 private:
  std::string out_;
};

template <class Sink>
void optional_text(Sink& sink, const std::optional<std::string>& value) {
  if (value) {
    sink.text(*value);
  } else {
    sink.raw("null");
  }
}

template <class Sink>
void optional_number(Sink& sink, const std::optional<std::uint64_t>& value) {
  if (value) {
    sink.number(*value);
  } else {
    sink.raw("null");
  }
}

template <class Sink>
void write_scan_file(Sink& sink, const ScanFile& f) {
  sink.raw(R"({"id":)");
  sink.text(f.id);
  sink.raw(R"(,"path":)");
  sink.text(f.path);
  sink.raw(R"(,"name":)");
  sink.text(f.name);
  sink.raw(R"(,"extension":)");
  optional_text(sink, f.extension);
  sink.raw(R"(,"sizeBytes":)");
  sink.number(f.size_bytes);
  sink.raw(R"(,"modifiedMs":)");
  optional_number(sink, f.modified_ms);
  sink.raw(R"(,"createdMs":)");
  optional_number(sink, f.created_ms);
  sink.raw(R"(,"accessedMs":)");
  optional_number(sink, f.accessed_ms);
  sink.raw(R"(,"checksum":)");
  optional_text(sink, f.checksum);
  sink.raw(f.checksum ? R"(,"checksumAlgorithm":"sha256"})" : R"(,"checksumAlgorithm":null})");
}

template <class Sink>
void write_scan_warning(Sink& sink, const ScanWarning& warning) {
  sink.raw(R"({"path":)");
  sink.text(warning.path);
  sink.raw(R"(,"message":)");
  sink.text(warning.message);
  sink.raw("}");
}

template <class Sink>
void write_trash_failure(Sink& sink, const TrashFailure& failure) {
  sink.raw(R"({"id":)");
  sink.text(failure.id);
  sink.raw(R"(,"message":)");
  sink.text(failure.message);
  sink.raw("}");
}

template <class Sink, class T, class Write>
void write_array(Sink& sink, const std::vector<T>& items, Write write) {
  sink.raw("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) sink.raw(",");
    write(sink, items[i]);
  }
  sink.raw("]");
}

template <class Sink>
void write_warnings(Sink& sink, const std::vector<ScanWarning>& warnings) {
  write_array(sink, warnings, [](Sink& s, const ScanWarning& w) { write_scan_warning(s, w); });
}

template <class Sink>
void write_bool(Sink& sink, bool value) {
  sink.raw(value ? "true" : "false");
}

template <class Sink>
void write_scan_result(Sink& sink, const ScanResult& r) {
  sink.raw(R"({"root":)");
  sink.text(r.root);
  sink.raw(R"(,"files":)");
  write_array(sink, r.files, [](Sink& s, const ScanFile& f) { write_scan_file(s, f); });
  sink.raw(R"(,"totalSizeBytes":)");
  sink.number(r.total_size_bytes);
  sink.raw(R"(,"scannedDirectories":)");
  sink.number(r.scanned_directories);
  sink.raw(R"(,"scannedEntries":)");
  sink.number(r.scanned_entries);
  sink.raw(R"(,"skippedEntries":)");
  sink.number(r.skipped_entries);
  sink.raw(R"(,"truncated":)");
  write_bool(sink, r.truncated);
  sink.raw(R"(,"warningCount":)");
  sink.number(r.warning_count);
  sink.raw(R"(,"warningsTruncated":)");
  write_bool(sink, r.warnings_truncated);
  sink.raw(R"(,"warnings":)");
  write_warnings(sink, r.warnings);
  sink.raw("}");
}

template <class Sink>
void write_trash_result(Sink& sink, const TrashResult& r) {
  sink.raw(R"({"trashedIds":)");
  write_array(sink, r.trashed_ids, [](Sink& s, const std::string& id) { s.text(id); });
  sink.raw(R"(,"failed":)");
  write_array(sink, r.failed, [](Sink& s, const TrashFailure& f) { write_trash_failure(s, f); });
  sink.raw("}");
}

// Measures what `write` produces, then writes it into a buffer of exactly that size.
template <class Write>
std::string exactly_sized(Write write) {
  Measure measure;
  write(measure);
  Emit emit(measure.size());
  write(emit);
  return std::move(emit).take();
}

}  // namespace

std::string serialize_scan_file(const ScanFile& file) {
  return exactly_sized([&](auto& sink) { write_scan_file(sink, file); });
}

std::string serialize_scan_warning(const ScanWarning& warning) {
  return exactly_sized([&](auto& sink) { write_scan_warning(sink, warning); });
}

std::string serialize_trash_failure(const TrashFailure& failure) {
  return exactly_sized([&](auto& sink) { write_trash_failure(sink, failure); });
}

std::string serialize_scan_warnings_field(const std::vector<ScanWarning>& warnings) {
  return exactly_sized([&](auto& sink) { write_warnings(sink, warnings); });
}

std::string serialize_scan_result(const ScanResult& result) {
  return exactly_sized([&](auto& sink) { write_scan_result(sink, result); });
}

std::string serialize_trash_result(const TrashResult& result) {
  return exactly_sized([&](auto& sink) { write_trash_result(sink, result); });
}

}  // namespace quillmere::local

/*
 * Writes the scan and trash records as compact JSON strings. Each writer is a template over a sink
 * and is run twice by exactly_sized: first over Measure, which only adds up byte counts, then over
 * Emit, which reserves that count and appends the real bytes. The reservation is exact only while
 * each Measure call counts the same bytes its Emit twin appends: json_string_length against
 * append_json_string, and decimal_length against to_chars. Empty optionals go through the
 * overloaded value functions and become null, and member names and separators are raw literals.
 */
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
  // Raw JSON goes out unchanged, so its length counts as is.
  void raw(std::string_view json) { size_ += json.size(); }
  void text(std::string_view value) { size_ += core::json_string_length(value); }
  void number(std::uint64_t value) { size_ += core::decimal_length(value); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

class Emit {
 public:
  // The size measured in the first pass, so appending never has to regrow the buffer.
  explicit Emit(std::size_t size) { out_.reserve(size); }
  void raw(std::string_view json) { out_.append(json); }
  void text(std::string_view value) { core::append_json_string(out_, value); }
  void number(std::uint64_t value) {
    // The largest uint64_t, 18446744073709551615, has 20 digits, so 24 bytes always hold the
    // result and to_chars cannot run short.
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, written.ptr);
  }
  // Rvalue-qualified, so it is called as std::move(emit).take() and moves the finished buffer out
  // instead of copying it.
  std::string take() && { return std::move(out_); }

 private:
  std::string out_;
};

template <class Sink>
void value(Sink& sink, std::string_view text) {
  sink.text(text);
}

template <class Sink>
void value(Sink& sink, std::uint64_t number) {
  sink.number(number);
}

template <class Sink>
void value(Sink& sink, bool flag) {
  sink.raw(flag ? "true" : "false");
}

// An optional is unwrapped into the overload for its held type, so an optional string is quoted
// and an optional number is written bare, while an empty one writes null.
template <class Sink, class T>
void value(Sink& sink, const std::optional<T>& optional) {
  if (optional) {
    value(sink, *optional);
  } else {
    sink.raw("null");
  }
}

// `prefix` is all the JSON before the value: "{" or ",", then the quoted member name and ":".
template <class Sink, class T>
void member(Sink& sink, std::string_view prefix, const T& v) {
  sink.raw(prefix);
  value(sink, v);
}

template <class Sink>
void write_scan_file(Sink& sink, const ScanFile& f) {
  member(sink, R"({"id":)", f.id);
  member(sink, R"(,"path":)", f.path);
  member(sink, R"(,"name":)", f.name);
  member(sink, R"(,"extension":)", f.extension);
  member(sink, R"(,"sizeBytes":)", f.size_bytes);
  member(sink, R"(,"modifiedMs":)", f.modified_ms);
  member(sink, R"(,"createdMs":)", f.created_ms);
  member(sink, R"(,"accessedMs":)", f.accessed_ms);
  member(sink, R"(,"checksum":)", f.checksum);
  // The algorithm name is present exactly when a checksum is, and this literal also closes the
  // file's object.
  sink.raw(f.checksum ? R"(,"checksumAlgorithm":"sha256"})" : R"(,"checksumAlgorithm":null})");
}

template <class Sink>
void write_scan_warning(Sink& sink, const ScanWarning& warning) {
  member(sink, R"({"path":)", warning.path);
  member(sink, R"(,"message":)", warning.message);
  sink.raw("}");
}

template <class Sink>
void write_trash_failure(Sink& sink, const TrashFailure& failure) {
  member(sink, R"({"id":)", failure.id);
  member(sink, R"(,"message":)", failure.message);
  sink.raw("}");
}

template <class Sink, class T, class Write>
void write_array(Sink& sink, const std::vector<T>& items, Write write) {
  sink.raw("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A comma goes before every item but the first, so an empty vector writes "[]".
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
void write_scan_result(Sink& sink, const ScanResult& r) {
  member(sink, R"({"root":)", r.root);
  sink.raw(R"(,"files":)");
  write_array(sink, r.files, [](Sink& s, const ScanFile& f) { write_scan_file(s, f); });
  member(sink, R"(,"totalSizeBytes":)", r.total_size_bytes);
  member(sink, R"(,"scannedDirectories":)", r.scanned_directories);
  member(sink, R"(,"scannedEntries":)", r.scanned_entries);
  member(sink, R"(,"skippedEntries":)", r.skipped_entries);
  member(sink, R"(,"truncated":)", r.truncated);
  member(sink, R"(,"warningCount":)", r.warning_count);
  member(sink, R"(,"warningsTruncated":)", r.warnings_truncated);
  sink.raw(R"(,"warnings":)");
  write_warnings(sink, r.warnings);
  sink.raw("}");
}

template <class Sink>
void write_trash_result(Sink& sink, const TrashResult& r) {
  sink.raw(R"({"trashedIds":)");
  // The identifiers are plain strings, written through the sink's text call.
  write_array(sink, r.trashed_ids, [](Sink& s, const std::string& id) { s.text(id); });
  sink.raw(R"(,"failed":)");
  write_array(sink, r.failed, [](Sink& s, const TrashFailure& f) { write_trash_failure(s, f); });
  sink.raw("}");
}

// Measures what `write` produces, then writes it into a buffer of exactly that size.
template <class Write>
std::string exactly_sized(Write write) {
  Measure measure;
  // The same writer runs twice, so it must produce the same output on both passes.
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

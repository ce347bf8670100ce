/*
 * Serves the embedded front end. A request path is mapped to candidate keys, each key is found by
 * binary search in the sorted asset table, and the entry found has its Brotli stream decoded into
 * a fresh buffer. The same sorted-table search finds a page's extra content-security hash sources,
 * which are appended after the global ones. The MIME type comes from the suffix of the key that
 * answered, not of the requested path.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quillmere::config {
namespace {

constexpr std::size_t kBlockSize = 4096;

// Frees the decoder on every return path of brotli_decode, including the early nullopt returns.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes one complete Brotli stream, feeding and draining it in 4,096-byte blocks. nullopt for
// a stream that is corrupt, cut short or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> decoded;
  std::array<std::uint8_t, kBlockSize> block{};
  std::size_t consumed = 0;
  const std::uint8_t* next_in = nullptr;
  std::size_t available_in = 0;
  for (;;) {
    // Input is handed over in slices of at most 4,096 bytes, and only after the decoder has used
    // up the previous slice. A 10,000-byte stream goes in as 4,096, 4,096 and 1,808 bytes.
    if (available_in == 0 && consumed < stored.size()) {
      next_in = stored.data() + consumed;
      available_in = std::min(kBlockSize, stored.size() - consumed);
      consumed += available_in;
    }
    std::uint8_t* next_out = block.data();
    std::size_t available_out = block.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // next_out has moved past the bytes just written, so only produced output is kept. The block
    // is reused on the next pass.
    decoded.insert(decoded.end(), block.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success with input left in the slice, or with stored bytes not yet handed over, means
        // stray data after the stream. That case is refused.
        if (available_in != 0 || consumed != stored.size()) return std::nullopt;
        return decoded;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more input but every stored byte has been handed over, so the stream
        // was cut short.
        if (consumed == stored.size()) return std::nullopt;
        break;
      // The block was filled; the loop drains it again without feeding new input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

// Binary search over a table that must be sorted by key in std::string_view order, or lookups
// miss. With duplicate keys the first one is returned.
template <class Entry>
const Entry* find_by_key(std::span<const Entry> table, std::string_view key) {
  const auto it =
      std::lower_bound(table.begin(), table.end(), key, [](const Entry& e, std::string_view k) { return e.key < k; });
  return it != table.end() && it->key == key ? &*it : nullptr;
}

}  // namespace

EmbeddedAssets::EmbeddedAssets(std::span<const AssetEntry> assets, std::span<const std::string_view> global_hashes,
                               std::span<const PageHashes> page_hashes)
    : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const AssetEntry* entry = find_by_key(assets_, key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decode(entry->stored);
}

std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view key) const {
  // Global sources come first and the page's own sources follow. An unknown key yields only the
  // global list.
  std::vector<std::string> sources(global_hashes_.begin(), global_hashes_.end());
  if (const PageHashes* page = find_by_key(page_hashes_, key)) {
    sources.insert(sources.end(), page->sources.begin(), page->sources.end());
  }
  return sources;
}

std::optional<AssetResponse> resolve_asset(const EmbeddedAssets& assets, std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::string base = "/" + std::string(path.empty() ? "index.html" : path);
  // For "/review" the candidates are "/review", "/review.html", "/review/index.html", then
  // "/index.html". A key that exists but whose stream fails to decode also falls through to the
  // next candidate.
  for (std::string key : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (auto body = assets.get(key)) {
      AssetResponse response;
      // The type follows the key that answered, so a path that falls back to "/index.html" is
      // served as text/html with is_html set.
      response.mime_type = std::string(mime_type_for(key));
      response.is_html = response.mime_type == "text/html";
      response.key = std::move(key);
      response.body = std::move(*body);
      return response;
    }
  }
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view key) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},  {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},    {".json", "application/json"}, {".map", "application/json"},
      {".png", "image/png"},   {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"}, {".woff2", "font/woff2"},      {".woff", "font/woff"},
      {".txt", "text/plain"},  {".wasm", "application/wasm"},
  };
  // The first suffix match in table order wins. Matching is case-sensitive, so "LOGO.PNG" and keys
  // with no listed suffix get application/octet-stream.
  for (const Type& type : kTypes) {
    if (key.ends_with(type.extension)) return type.mime;
  }
  return "application/octet-stream";
}

}  // namespace quillmere::config

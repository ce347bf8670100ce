// The front end compiled into the executable: every file of the built front end stored
// Brotli-compressed under its path with a leading "/", decoded anew on each request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere::config {

// One stored file: its key ("/index.html", "/assets/index-XXXX.js") and its Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stored;
};

// The content-security sources one page adds to the policy it is served with.
struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> sources;
};

// The embedded front end: the asset table (sorted by key), the global script hash sources
// ("'sha256-<base64>'" of each script asset) and the per-page hash table (sorted by key).
// Refers to constant data that lives for the whole process; cheap to copy; read-only, so any
// thread may use it.
class EmbeddedAssets {
 public:
  EmbeddedAssets(std::span<const AssetEntry> assets, std::span<const std::string_view> global_hashes,
                 std::span<const PageHashes> page_hashes);

  // The decoded content of `key`, or nullopt when the key is not in the table or its stream
  // does not decode. Decodes anew each call (4,096-byte blocks); nothing is cached.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every (key, stored bytes) pair in table order.
  std::span<const AssetEntry> entries() const { return assets_; }

  // The global hash sources, then the page's own list when the per-page table has `key`.
  std::vector<std::string> csp_hashes(std::string_view key) const;

 private:
  std::span<const AssetEntry> assets_;
  std::span<const std::string_view> global_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// The table generated from the front end's build output when the program is built.
EmbeddedAssets embedded_assets();

// One answer to a request for application content.
struct AssetResponse {
  std::string key;  // the key that answered, after the fallbacks
  std::vector<std::uint8_t> body;
  std::string mime_type;
  bool is_html = false;
};

// Answers a request path ("/", "/review", "/assets/x.js"; no query or fragment): an empty path
// or "/" means "index.html"; a missing key falls back to path + ".html", path + "/index.html",
// then "index.html". nullopt only when even the index page is absent or corrupt.
std::optional<AssetResponse> resolve_asset(const EmbeddedAssets& assets, std::string_view path);

// The MIME type served for a key, chosen by its extension ("text/html", "text/javascript", ...).
std::string_view mime_type_for(std::string_view key);

}  // namespace quillmere::config

/*
 * Tests the front-end asset table and its request resolver. Entries are brotli streams keyed by
 * root-relative paths. `get` decodes one entry into bytes or answers absent, and `resolve_asset`
 * turns a request path into a key with a body, a MIME type and an HTML flag. The first group
 * checks the table compiled into the program against the built files on disk, including the script
 * hashes for the content security policy. The second group builds a small table by hand with
 * compressed, corrupted, truncated and padded streams, to pin down what lookup and fallback do on
 * bad input.
 */
#include "config/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>

#include "core/encoding.h"

namespace quillmere::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole file as bytes. A file that cannot be opened records a failure and yields an empty
// vector, so the comparison that follows fails too.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

Bytes compress(const Bytes& content) {
  // The buffer is the encoder's worst-case bound plus slack. BrotliEncoderCompress takes size as
  // the capacity and writes the encoded length back into it, which is then used to trim the
  // vector.
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
  Bytes out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(), content.data(),
                                    &size, out.data()));
  out.resize(size);
  return out;
}

std::string sha256_base64(const Bytes& content) {
  // EVP_MAX_MD_SIZE fits any digest. EVP_Digest stores the real length, 32 for SHA-256, so the
  // vector is cut to that before base64.
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(content.data(), content.size(), digest.data(), &length, EVP_sha256(), nullptr), 1);
  digest.resize(length);
  return core::base64_encode(digest);
}

// Turns absence into a marker string, so a failed lookup reads clearly in an assertion message.
std::string text_of(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<absent>");
}

// The table built from the real front end when the program was built.
TEST(EmbeddedAssetsTest, IndexPageAnswersTheRootAndEveryViewPath) {
  const EmbeddedAssets assets = embedded_assets();
  const auto index = assets.get("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, read_file(QUILLMERE_TEST_WEB_DIST "/index.html"));

  // Every one of these, including the empty path, a path without a leading slash and nested or
  // slash-ended view paths, must come back as the index page so that any view address loads it.
  for (const std::string path : {"", "/", "/index.html", "/review", "/settings/", "history", "/a/b", "/a/b/"}) {
    SCOPED_TRACE(path);
    const auto response = resolve_asset(assets, path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->key, "/index.html");
    EXPECT_EQ(response->body, *index);
    EXPECT_EQ(response->mime_type, "text/html");
    EXPECT_TRUE(response->is_html);
  }
}

// The page is answered at any address, nested ones included, so every file it links must be named
// from the root: a relative link from /a/b would ask for /a/assets/… and get the page instead.
TEST(EmbeddedAssetsTest, PageLinksEveryFileFromTheRoot) {
  const EmbeddedAssets assets = embedded_assets();
  const std::string page = text_of(assets.get("/index.html"));
  std::vector<std::string> links;
  for (const std::string attribute : {" src=\"", " href=\""}) {
    // For each match, the link is the text after the opening quote up to the next quote. Resuming
    // the search at at + 1 steps past the current match.
    for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      const std::size_t start = at + attribute.size();
      links.push_back(page.substr(start, page.find('"', start) - start));
    }
  }
  // Requiring a few links keeps a scan that found nothing from passing silently.
  ASSERT_GE(links.size(), 3u) << page;
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(link.starts_with("/")) << "the page links a file relative to its own address";
    const auto response = resolve_asset(assets, link);
    ASSERT_TRUE(response);
    // A link must resolve to its own key. Falling back to the page would change the key and set
    // is_html.
    EXPECT_EQ(response->key, link);
    EXPECT_FALSE(response->is_html);
  }
}

TEST(EmbeddedAssetsTest, FaviconDecodesToTheExactPng) {
  const EmbeddedAssets assets = embedded_assets();
  const auto favicon = assets.get("/favicon.png");
  ASSERT_TRUE(favicon);
  EXPECT_EQ(*favicon, read_file(QUILLMERE_TEST_WEB_DIST "/favicon.png"));
  // The served favicon must equal both the built copy and the source icon, so the build copies it
  // unchanged.
  EXPECT_EQ(*favicon, read_file(QUILLMERE_TEST_SOURCE_DIR "/icons/32x32.png"));
  // PNG signature, then IHDR: 32 x 32, bit depth 8, colour type 6 (RGBA).
  ASSERT_GE(favicon->size(), 26u);
  // The IHDR data starts at offset 16: 8 signature bytes, then the 4-byte chunk length and the
  // 4-byte chunk type. Its first 10 bytes are big-endian width and height, then bit depth and
  // colour type.
  const Bytes ihdr(favicon->begin() + 16, favicon->begin() + 26);
  EXPECT_EQ(ihdr, (Bytes{0, 0, 0, 32, 0, 0, 0, 32, 8, 6}));

  const auto response = resolve_asset(assets, "/favicon.png");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->mime_type, "image/png");
  EXPECT_FALSE(response->is_html);
}

TEST(EmbeddedAssetsTest, EveryEntryIsACompleteStreamOfItsFile) {
  const EmbeddedAssets assets = embedded_assets();
  ASSERT_FALSE(assets.entries().empty());
  // Strictly increasing keys rule out duplicates and keep the table sorted.
  for (std::size_t i = 0; i < assets.entries().size(); ++i) {
    const AssetEntry& entry = assets.entries()[i];
    SCOPED_TRACE(std::string(entry.key));
    EXPECT_TRUE(entry.key.starts_with("/"));
    if (i > 0) {
      EXPECT_LT(assets.entries()[i - 1].key, entry.key);
    }
    const auto decoded = assets.get(entry.key);
    ASSERT_TRUE(decoded);
    // A key maps straight onto a path under the dist directory, so it is appended to that
    // directory as is.
    EXPECT_EQ(*decoded, read_file(QUILLMERE_TEST_WEB_DIST + std::string(entry.key)));
  }
}

TEST(EmbeddedAssetsTest, ScriptHashIsTheDigestOfTheDecodedScript) {
  const EmbeddedAssets assets = embedded_assets();
  std::vector<std::string> expected;
  for (const AssetEntry& entry : assets.entries()) {
    if (!entry.key.ends_with(".js")) continue;
    const auto script = assets.get(entry.key);
    ASSERT_TRUE(script);
    expected.push_back("'sha256-" + sha256_base64(*script) + "'");
    // 53 characters: 8 for the quote and "sha256-", 44 for the padded base64 of 32 bytes, and 1
    // for the closing quote.
    EXPECT_EQ(expected.back().size(), 53u);
  }
  ASSERT_FALSE(expected.empty());
  // The list holds the .js entries in table order, and it is the same for any page key, even one
  // missing from the table.
  EXPECT_EQ(assets.csp_hashes("/index.html"), expected);
  EXPECT_EQ(assets.csp_hashes("/not-a-page.html"), expected);
}

// A hand-made table: what a corrupted or truncated stream, or a missing key, answers.
class HandMadeAssetsTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so large exists before truncated is cut from it
  // and about exists before trailing is built from it.
  Bytes index = compress(bytes_of("<!doctype html><p>index</p>"));
  Bytes about = compress(bytes_of("<p>about</p>"));
  Bytes docs = compress(bytes_of("<p>docs</p>"));
  Bytes large_content = Bytes(100'000, 0);
  Bytes large = compress(large_content);
  Bytes corrupted = [this] {
    Bytes b = compress(bytes_of("body { color: red; } /* enough text to corrupt the middle */"));
    // Flips bits in every third byte from offset 2 onward and leaves the first two bytes
    // untouched.
    for (std::size_t i = 2; i < b.size(); i += 3) b[i] ^= 0x5a;
    return b;
  }();
  // Keeps the first half of the large stream, so its input ends before the stream does.
  Bytes truncated = Bytes(large.begin(), large.begin() + static_cast<long>(large.size() / 2));
  Bytes trailing = [this] {
    Bytes b = about;
    b.push_back(0x00);
    return b;
  }();
  // Keys are listed in sorted order, as in the real table.
  std::vector<AssetEntry> entries{
      {"/about.html", about}, {"/bad.css", corrupted},      {"/big.bin", large},           {"/docs/index.html", docs},
      {"/index.html", index}, {"/trailing.html", trailing}, {"/truncated.bin", truncated},
  };
  EmbeddedAssets assets{entries, {}, {}};
};

TEST_F(HandMadeAssetsTest, LookUpDecodesOrAnswersAbsent) {
  EXPECT_EQ(text_of(assets.get("/about.html")), "<p>about</p>");
  EXPECT_EQ(assets.get("/big.bin"), large_content);  // many 4,096-byte output blocks
  struct Case {
    std::string name;
    std::string key;
  };
  // A key without its leading slash is absent even though "/about.html" exists, so get does not
  // normalise keys. A valid stream followed by one extra byte is also absent.
  const Case absent[] = {
      {"missing key", "/missing.js"},
      {"key without slash", "about.html"},
      {"corrupted stream", "/bad.css"},
      {"truncated stream", "/truncated.bin"},
      {"stray bytes after the stream", "/trailing.html"},
  };
  for (const Case& c : absent) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(assets.get(c.key));
  }
}

TEST_F(HandMadeAssetsTest, RequestPathsFallBackInOrder) {
  struct Case {
    std::string path;
    std::string key;
  };
  // A path without an extension finds its .html file or its directory's index.html. Anything else
  // falls to the index page. "/bad.css" exists but fails to decode, so the page answers for it.
  const Case cases[] = {
      {"/about", "/about.html"},   {"/about.html", "/about.html"}, {"/docs", "/docs/index.html"},
      {"/nowhere", "/index.html"}, {"/bad.css", "/index.html"},  // a corrupt stream is absent, so the page answers
      {"/", "/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto response = resolve_asset(assets, c.path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->key, c.key);
  }
  // With no index page there is nothing to fall back to, so resolution answers empty.
  const EmbeddedAssets empty{{}, {}, {}};
  EXPECT_FALSE(resolve_asset(empty, "/"));
}

TEST(MimeTypeTest, ChosenByExtension) {
  struct Case {
    std::string key;
    std::string type;
  };
  // The extension decides the type, and an unknown one gets application/octet-stream.
  const Case cases[] = {
      {"/index.html", "text/html"},  {"/assets/index.js", "text/javascript"}, {"/assets/index.css", "text/css"},
      {"/favicon.png", "image/png"}, {"/logo.svg", "image/svg+xml"},          {"/data.bin", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(mime_type_for(c.key), c.type);
  }
}

}  // namespace
}  // namespace quillmere::config

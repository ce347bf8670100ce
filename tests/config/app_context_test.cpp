/*
 * Checks the AppContext built from the embedded assets. This covers product identity, the single
 * main window's size and flags, the dev URL, bundle icons, package metadata, asset lookup and one
 * permission. Further tests compare the 32-pixel window icon with a rendered RGBA file. They also
 * parse the content security policy text back into directives, both to compare it with the
 * configured map and to check that a page's header adds its script hashes.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace quillmere::config {
namespace {

TEST(AppContextTest, IdentityWindowAndPackage) {
  const AppContext context = build_app_context(embedded_assets());
  const AppConfig& config = context.config;
  EXPECT_EQ(config.identity.product_name, "Quillmere");
  EXPECT_EQ(config.identity.version, "0.1.0");
  // Only presence is checked for the identifier, not its value.
  EXPECT_FALSE(config.identity.identifier.empty());

  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& window = config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Quillmere");
  EXPECT_EQ(window.width, 1280.0);
  EXPECT_EQ(window.height, 800.0);
  EXPECT_EQ(window.min_width, 960.0);
  EXPECT_EQ(window.min_height, 640.0);
  // These optional limits are unset, as is background_color below.
  EXPECT_FALSE(window.max_width);
  EXPECT_FALSE(window.max_height);
  EXPECT_FALSE(window.center);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorations);
  EXPECT_FALSE(window.zoom_hotkeys_enabled);
  EXPECT_FALSE(window.transparent);
  EXPECT_FALSE(window.background_color);

  EXPECT_EQ(config.build.dev_url.scheme, "http");
  EXPECT_EQ(config.build.dev_url.host, "localhost");
  EXPECT_EQ(config.build.dev_url.port, 1420);
  EXPECT_EQ(config.build.dev_url.path, "/");
  EXPECT_EQ(config.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  EXPECT_TRUE(config.plugins.empty());

  EXPECT_EQ(context.package.name, "Quillmere");
  EXPECT_EQ(context.package.authors, "Quillmere");
  EXPECT_EQ(context.package.short_name, "quillmere");
  EXPECT_EQ(context.package.description, "Privacy-first local and Google Drive cleanup companion");
  EXPECT_EQ(context.package.version.major, 0u);
  EXPECT_EQ(context.package.version.minor, 1u);
  EXPECT_EQ(context.package.version.patch, 0u);
  EXPECT_TRUE(context.package.version.pre.empty() && context.package.version.build.empty());

  ASSERT_TRUE(context.assets);
  EXPECT_TRUE(context.assets->get("/index.html"));
  // The main window in the local context may call the window title command.
  EXPECT_TRUE(context.permissions.allows("plugin:window|title", "main", ExecutionContext::local));
}

TEST(AppContextTest, WindowIconIsTheRendered32PixelIcon) {
  const AppContext context = build_app_context(embedded_assets());
  EXPECT_EQ(context.default_window_icon.width, 32u);
  EXPECT_EQ(context.default_window_icon.height, 32u);
  // The path is built by string-literal concatenation with the QUILLMERE_TEST_SOURCE_DIR macro.
  std::ifstream in(QUILLMERE_TEST_SOURCE_DIR "/icons/32x32.rgba", std::ios::binary);
  const std::vector<std::uint8_t> rendered{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // 32 by 32 pixels at 4 bytes each gives 4096 bytes.
  ASSERT_EQ(rendered.size(), 4096u);
  EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), context.default_window_icon.rgba.begin(),
                         context.default_window_icon.rgba.end()));
  // Transparent outside the rounded square, opaque dark green inside it.
  const auto pixel = [&](std::size_t x, std::size_t y) {
    // Pixels are stored row-major, so pixel (3, 16) starts at (16*32+3)*4 = 2060.
    return context.default_window_icon.rgba.subspan((y * 32 + x) * 4, 4);
  };
  // Byte 3 of a pixel is alpha, so 0 means fully transparent.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(3, 16)[0], 0x17);
  EXPECT_EQ(pixel(3, 16)[3], 0xff);
}

// Splits on "; " and then on the first space into name and sources. For example, "font-src 'self'
// data:" maps font-src to "'self' data:". The EXPECT fails on a repeated directive name. A part
// with no space maps to itself, because npos + 1 wraps to 0.
std::map<std::string, std::string> parse_policy(const std::string& text) {
  std::map<std::string, std::string> directives;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find("; ", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const auto space = part.find(' ');
    EXPECT_TRUE(directives.emplace(part.substr(0, space), part.substr(space + 1)).second) << part;
    // Adding 2 skips the separator. After the last part, start passes the size and the loop ends.
    start = end + 2;
  }
  return directives;
}

TEST(AppContextTest, PolicyHasTheFiveDirectivesWithThisHostsOrigin) {
  const AppContext context = build_app_context(embedded_assets());
  std::map<std::string, std::string> directives;
  for (const auto& d : context.config.csp.directives) directives.emplace(d.name, d.sources);
  const std::map<std::string, std::string> expected = {
      {"connect-src", "'self' ipc: quillmere://localhost ws://localhost:1420"},
      {"default-src", "'self' customprotocol: asset:"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' asset: quillmere://localhost blob: data:"},
      {"style-src", "'self' 'unsafe-inline'"},
  };
  EXPECT_EQ(directives, expected);
  // With no hashes, the rendered header must parse back to the same five directives.
  EXPECT_EQ(parse_policy(content_security_policy(context.config.csp, {})), expected);
}

TEST(AppContextTest, PageHeaderAddsTheScriptHashesToAScriptSource) {
  const AppContext context = build_app_context(embedded_assets());
  const auto hashes = context.assets->csp_hashes("/index.html");
  ASSERT_FALSE(hashes.empty());
  auto directives = parse_policy(page_content_security_policy(context, "/index.html"));
  // There are six directives: the five configured ones plus script-src. script-src is absent from
  // the config, so it starts from default-src's sources.
  ASSERT_EQ(directives.size(), 6u);
  std::string expected = "'self' customprotocol: asset:";
  for (const auto& hash : hashes) expected += " " + hash;
  EXPECT_EQ(directives["script-src"], expected);

  // Where script-src already exists, the hash is appended to its own sources and default-src is
  // left as it was.
  SecurityPolicy with_script_src{{{"default-src", "'none'"}, {"script-src", "'self'"}}};
  const std::vector<std::string> one_hash{"'sha256-x'"};
  EXPECT_EQ(content_security_policy(with_script_src, one_hash), "default-src 'none'; script-src 'self' 'sha256-x'");
}

}  // namespace
}  // namespace quillmere::config

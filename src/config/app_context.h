// The configuration compiled into the executable: identity, the one window, the content
// security policy, the build and bundle settings, package information, the default window
// icon, the embedded front end and the permission checker. Nothing is read at run time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/assets.h"
#include "config/permissions.h"

namespace quillmere::config {

// The single custom-scheme origin under which the host serves pages and receives calls.
inline constexpr std::string_view kAppScheme = "quillmere";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "quillmere://localhost";

struct Identity {
  std::string product_name;  // "Quillmere"
  std::string version;       // "0.1.0"
  std::string identifier;    // reverse-domain application identifier
};

struct WindowConfig {
  std::string label;  // "main"
  std::string url;    // "index.html", served from the embedded assets
  std::string title;  // "Quillmere"
  double width = 0;   // logical pixels
  double height = 0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool center = false;  // false: the window manager places it
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool incognito = false;
  bool javascript_enabled = true;
  bool autofill_enabled = true;
  bool use_https_scheme = false;
  std::optional<std::uint32_t> background_color;  // 0xRRGGBBAA; none
};

struct CspDirective {
  std::string name;     // "default-src"
  std::string sources;  // space-separated
};

// The five directives, in the order they were inserted. The order carries no meaning.
struct SecurityPolicy {
  std::vector<CspDirective> directives;
};

struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct BuildConfig {
  Url dev_url;                // http://localhost:1420/
  std::string frontend_dist;  // "../dist"
};

struct BundleConfig {
  std::vector<std::string> icons;  // "icons/32x32.png", ...
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;  // exactly one
  SecurityPolicy csp;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, std::string> plugins;  // empty
};

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string short_name;
};

// 32 x 32, 8-bit RGBA, rows from the top: 4,096 bytes of constant data.
struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  WindowIcon default_window_icon;
  std::unique_ptr<const EmbeddedAssets> assets;
  PermissionChecker permissions;
};

// Assembles the context around `assets` (normally embedded_assets()). Every value is a
// constant; throws std::logic_error only if a fixed text fails to parse, a defect of the
// build. Any thread; touches no shared state.
AppContext build_app_context(EmbeddedAssets assets);

// The policy text sent with a page: the directives joined by "; ", plus a "script-src"
// (default-src's sources followed by the page's hash sources) when `hash_sources` is not empty.
std::string content_security_policy(const SecurityPolicy& policy, std::span<const std::string> hash_sources);

// The header value for a served HTML page `key` of `context`.
std::string page_content_security_policy(const AppContext& context, std::string_view key);

// The 32 x 32 RGBA picture of the application icon.
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace quillmere::config

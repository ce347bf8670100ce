/*
 * Assembles the fixed application context from literal constants: the product identity, the one
 * main window, a five-directive content security policy, the development URL and front-end path,
 * the bundle icon paths, package information and the permission checker. The development URL and
 * the version text are parsed while the context is assembled, and malformed text throws
 * std::logic_error. When a page is served, page_content_security_policy joins the stored policy
 * with the hash sources that the embedded assets give for that page's key.
 */
#include "config/app_context.h"

#include <charconv>
#include <stdexcept>

namespace quillmere::config {
namespace {

constexpr std::string_view kProductName = "Quillmere";
constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kIdentifier = "app.quillmere.Quillmere";
constexpr std::string_view kDescription = "Privacy-first local and Google Drive cleanup companion";
constexpr std::string_view kDevServerUrl = "http://localhost:1420/";
constexpr std::string_view kDevServerSocketOrigin = "ws://localhost:1420";
constexpr std::string_view kFrontendDist = "../dist";

// Parses the whole of `text` as a Number. It rejects empty text, trailing characters such as
// "80a", and values outside the type, so "70000" fails as a std::uint16_t port. `what` only names
// the field in the thrown message.
template <class Number>
Number parse_number(std::string_view text, std::string_view what) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::logic_error("invalid " + std::string(what) + ": " + std::string(text));
  }
  return value;
}

// "scheme://host:port/path" with an explicit port; enough for the fixed development URL.
Url parse_url(std::string_view text) {
  Url url;
  // kDevServerUrl traces as: scheme "http", rest "localhost:1420/", path "/", authority
  // "localhost:1420", host "localhost" and port 1420.
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) throw std::logic_error("invalid URL: " + std::string(text));
  url.scheme = text.substr(0, scheme_end);
  std::string_view rest = text.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  // With no '/' after the authority the whole rest is the authority and the path defaults to "/".
  url.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  const std::string_view authority = rest.substr(0, path_start);
  // rfind takes the last colon, so the port is whatever follows it. A missing colon throws; no
  // port is assumed from the scheme.
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) throw std::logic_error("URL without port: " + std::string(text));
  url.host = authority.substr(0, colon);
  url.port = parse_number<std::uint16_t>(authority.substr(colon + 1), "port");
  return url;
}

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]".
SemVer parse_semver(std::string_view text) {
  SemVer version;
  // Build metadata is cut off first, so a '-' inside it is not taken for a pre-release marker. For
  // example, "1.2.3-rc.1+b-7" gives build "b-7", pre "rc.1" and core "1.2.3".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = text.substr(dash + 1);
    text = text.substr(0, dash);
  }
  const auto first = text.find('.');
  const auto second = text.find('.', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) {
    throw std::logic_error("invalid version: " + std::string(text));
  }
  version.major = parse_number<std::uint64_t>(text.substr(0, first), "version");
  version.minor = parse_number<std::uint64_t>(text.substr(first + 1, second - first - 1), "version");
  version.patch = parse_number<std::uint64_t>(text.substr(second + 1), "version");
  return version;
}

// The single window is 1280 x 800 logical pixels and never smaller than 960 x 640. It is titled
// with the product name and loads index.html from the embedded assets.
WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 1280.0;
  window.height = 800.0;
  window.min_width = 960.0;
  window.min_height = 640.0;
  return window;  // every other field keeps its declared default
}

// The policy has five directives and no script-src, so content_security_policy adds script-src
// only when a page has hash sources. connect-src and img-src admit the app origin, and connect-src
// also admits the development server's socket origin.
SecurityPolicy security_policy() {
  const std::string origin(kAppOrigin);
  SecurityPolicy policy;
  policy.directives = {
      {"connect-src", "'self' ipc: " + origin + " " + std::string(kDevServerSocketOrigin)},
      {"default-src", "'self' customprotocol: asset:"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' asset: " + origin + " blob: data:"},
      {"style-src", "'self' 'unsafe-inline'"},
  };
  return policy;
}

// Returns the first directive named `name`, or null. The pointer points into `policy` and stays
// valid only while `policy` is unchanged.
const CspDirective* find_directive(const SecurityPolicy& policy, std::string_view name) {
  for (const auto& directive : policy.directives) {
    if (directive.name == name) return &directive;
  }
  return nullptr;
}

}  // namespace

// Nothing here reads files or the environment. The only possible failure is a parse throw from the
// development URL or the version text.
AppContext build_app_context(EmbeddedAssets assets) {
  AppConfig config;
  config.identity = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier)};
  config.windows.push_back(main_window());
  config.csp = security_policy();
  config.build = {parse_url(kDevServerUrl), std::string(kFrontendDist)};
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};

  // The context owns its assets through a unique_ptr, so page_content_security_policy can
  // dereference context.assets for as long as the context lives.
  auto owned_assets = std::make_unique<const EmbeddedAssets>(std::move(assets));

  PackageInfo package{std::string(kProductName), parse_semver(kVersion), std::string(kProductName),
                      std::string(kDescription), "quillmere"};

  // The capability is resolved from the manifests before both are moved into the checker on the
  // return line.
  PermissionManifests manifests = build_permission_manifests();
  ResolvedCapability capability = build_resolved_capability(manifests);

  return AppContext{std::move(config), std::move(package), WindowIcon{32, 32, default_window_icon_rgba()},
                    std::move(owned_assets), PermissionChecker(std::move(manifests), std::move(capability))};
}

// Each stored directive is emitted in order as "name sources", separated by "; ". A directive
// already named script-src gets the hash sources appended to it.
std::string content_security_policy(const SecurityPolicy& policy, std::span<const std::string> hash_sources) {
  std::string text;
  const auto append = [&text](std::string_view name, std::string_view sources) {
    if (!text.empty()) text += "; ";
    text.append(name).append(" ").append(sources);
  };
  bool has_script_src = false;
  for (const auto& directive : policy.directives) {
    std::string sources = directive.sources;
    if (directive.name == "script-src") {
      has_script_src = true;
      for (const auto& hash : hash_sources) sources.append(" ").append(hash);
    }
    append(directive.name, sources);
  }
  // With no hash sources nothing is added, and scripts fall under default-src's sources.
  if (!has_script_src && !hash_sources.empty()) {
    // A script-src of its own replaces default-src for scripts, so it starts from default-src's
    // sources: the page's own scripts stay allowed.
    const CspDirective* fallback = find_directive(policy, "default-src");
    // Without a default-src the new script-src holds only the hashes. For example, default-src
    // "'self' asset:" with hashes h1 and h2 gives "script-src 'self' asset: h1 h2".
    std::string sources = fallback != nullptr ? fallback->sources : std::string();
    for (const auto& hash : hash_sources) {
      if (!sources.empty()) sources += " ";
      sources += hash;
    }
    append("script-src", sources);
  }
  return text;
}

// Uses the global hash sources plus those of page `key` from the context's assets. It requires
// context.assets to be non-null, which build_app_context guarantees.
std::string page_content_security_policy(const AppContext& context, std::string_view key) {
  return content_security_policy(context.config.csp, context.assets->csp_hashes(key));
}

}  // namespace quillmere::config

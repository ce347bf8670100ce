// The permission tables that decide which built-in host commands ("plugin:{group}|{command}")
// the page may call, and the checker built from them. The eight application commands of the
// dispatcher are not in these tables and need no grant.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::config {

// Where the calling page comes from: the application's own origin (local) or anything else.
enum class ExecutionContext { local, remote };

struct Permission {
  std::string identifier;          // "allow-version", "deny-version"
  std::vector<std::string> allow;  // commands it allows
  std::vector<std::string> deny;   // commands it denies
};

struct PermissionSet {
  std::string identifier;  // "default"
  std::vector<std::string> permissions;
};

// One command group: "core", "core:app", ..., "dialog".
struct PermissionManifest {
  std::string name;
  PermissionSet default_set;
  std::vector<Permission> permissions;  // allow-* by name, then deny-* by name
};

using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

struct Grant {
  ExecutionContext context = ExecutionContext::local;
  std::vector<std::string> windows;   // window-label patterns ("*" and "?" wildcards)
  std::vector<std::string> webviews;  // none here
};

// The program's one capability, resolved to command keys, sorted by key.
struct ResolvedCapability {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
};

// "plugin:" + group + "|" + command.
std::string command_key(std::string_view group, std::string_view command);

// The eleven manifests.
PermissionManifests build_permission_manifests();

// The core default set granted to the window "main" for local pages, resolved through
// `manifests` to its 92 command keys.
ResolvedCapability build_resolved_capability(const PermissionManifests& manifests);

// Read-only after construction; any thread may call allows().
class PermissionChecker {
 public:
  PermissionChecker(PermissionManifests manifests, ResolvedCapability capability);

  // True when `key` has a grant for `context` whose window pattern matches `window_label` and
  // no denial matches. Every other call of a built-in command is refused.
  bool allows(std::string_view key, std::string_view window_label, ExecutionContext context) const;

  const PermissionManifests& manifests() const { return manifests_; }
  const ResolvedCapability& capability() const { return capability_; }

 private:
  PermissionManifests manifests_;
  ResolvedCapability capability_;
};

}  // namespace quillmere::config

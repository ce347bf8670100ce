/*
 * Builds permission manifests from fixed command tables and resolves which commands the front end
 * may call. Each group becomes a manifest with one allow- and one deny- permission per command or
 * alias, plus a default set; a "core" manifest's default set lists the core groups' default sets
 * as nested references. build_resolved_capability walks "core:default" through those references
 * and grants each command it reaches to window "main" in the local context, keyed as
 * "plugin:<group>|<command>". PermissionChecker::allows looks a key up, and deny grants take
 * precedence over allow grants.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace quillmere::config {
namespace {

// A permission whose name is not the command's own ("allow-ask" allows "message").
struct Alias {
  // The permission name without its "allow-" or "deny-" prefix. build_permission_manifests uses it
  // as written, with no underscore conversion.
  std::string_view permission;
  // The single command that both generated permissions name.
  std::string_view command;
};

// One command group as the host defines it: all its commands by name, the commands of its
// default set in set order, and any aliases.
struct GroupTable {
  // The manifest name, such as "core:window". command keys drop the "core:" prefix.
  std::string_view name;
  // Every command here produces an allow- and a deny- permission whatever its order, since the
  // rows are sorted later.
  std::span<const std::string_view> commands;
  // The commands of the default set, in set order. Groups whose default set is all of their
  // commands pass the same table twice.
  std::span<const std::string_view> defaults;
  // Empty for every group except dialog.
  std::span<const Alias> aliases = {};
};

// Fifteen app commands. Only the eight in kAppDefaults reach the granted set, so app_hide,
// app_show, set_app_theme and four others exist only as permissions.
constexpr std::string_view kAppCommands[] = {"app_hide",
                                             "app_show",
                                             "bundle_type",
                                             "default_window_icon",
                                             "fetch_data_store_identifiers",
                                             "framework_version",
                                             "identifier",
                                             "name",
                                             "register_listener",
                                             "remove_data_store",
                                             "remove_listener",
                                             "set_app_theme",
                                             "set_dock_visibility",
                                             "supports_multiple_windows",
                                             "version"};
// The set order differs from alphabetical order, with framework_version last. It decides the order
// in which commands are collected, not which commands are granted.
constexpr std::string_view kAppDefaults[] = {"bundle_type",       "identifier",       "name",
                                             "register_listener", "remove_listener",  "supports_multiple_windows",
                                             "version",           "framework_version"};

// All four event commands also form the event group's default set.
constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};

// "new" appears in the image, menu and tray groups. The group name in the key keeps them apart:
// plugin:image|new, plugin:menu|new and plugin:tray|new.
constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};

// Menu passes this table as its default set too, so all 22 menu commands are granted.
constexpr std::string_view kMenuCommands[] = {"append",
                                              "create_default",
                                              "get",
                                              "insert",
                                              "is_checked",
                                              "is_enabled",
                                              "items",
                                              "new",
                                              "popup",
                                              "prepend",
                                              "remove",
                                              "remove_at",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_window_menu",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_checked",
                                              "set_enabled",
                                              "set_icon",
                                              "set_text",
                                              "text"};

// All eight path commands are granted, because the group's default set is the whole table.
constexpr std::string_view kPathCommands[] = {"basename", "dirname",   "extname", "is_absolute",
                                              "join",     "normalize", "resolve", "resolve_directory"};

constexpr std::string_view kResourcesCommands[] = {"close"};

constexpr std::string_view kTrayCommands[] = {"get_by_id",
                                              "new",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};

// Of these eighteen webview commands, only the four in kWebviewDefaults are granted.
constexpr std::string_view kWebviewCommands[] = {"clear_all_browsing_data",
                                                 "create_webview",
                                                 "create_webview_window",
                                                 "get_all_webviews",
                                                 "internal_toggle_devtools",
                                                 "print",
                                                 "reparent",
                                                 "set_webview_auto_resize",
                                                 "set_webview_background_color",
                                                 "set_webview_focus",
                                                 "set_webview_position",
                                                 "set_webview_size",
                                                 "set_webview_zoom",
                                                 "webview_close",
                                                 "webview_hide",
                                                 "webview_position",
                                                 "webview_show",
                                                 "webview_size"};
constexpr std::string_view kWebviewDefaults[] = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                                 "webview_size"};

constexpr std::string_view kWindowCommands[] = {"activity_name",
                                                "available_monitors",
                                                "center",
                                                "close",
                                                "create",
                                                "current_monitor",
                                                "cursor_position",
                                                "destroy",
                                                "get_all_windows",
                                                "hide",
                                                "inner_position",
                                                "inner_size",
                                                "internal_toggle_maximize",
                                                "is_always_on_top",
                                                "is_closable",
                                                "is_decorated",
                                                "is_enabled",
                                                "is_focused",
                                                "is_fullscreen",
                                                "is_maximizable",
                                                "is_maximized",
                                                "is_minimizable",
                                                "is_minimized",
                                                "is_resizable",
                                                "is_visible",
                                                "maximize",
                                                "minimize",
                                                "monitor_from_point",
                                                "outer_position",
                                                "outer_size",
                                                "primary_monitor",
                                                "request_user_attention",
                                                "scale_factor",
                                                "scene_identifier",
                                                "set_always_on_bottom",
                                                "set_always_on_top",
                                                "set_background_color",
                                                "set_badge_count",
                                                "set_badge_label",
                                                "set_closable",
                                                "set_content_protected",
                                                "set_cursor_grab",
                                                "set_cursor_icon",
                                                "set_cursor_position",
                                                "set_cursor_visible",
                                                "set_decorations",
                                                "set_effects",
                                                "set_enabled",
                                                "set_focus",
                                                "set_focusable",
                                                "set_fullscreen",
                                                "set_icon",
                                                "set_ignore_cursor_events",
                                                "set_max_size",
                                                "set_maximizable",
                                                "set_min_size",
                                                "set_minimizable",
                                                "set_overlay_icon",
                                                "set_position",
                                                "set_progress_bar",
                                                "set_resizable",
                                                "set_shadow",
                                                "set_simple_fullscreen",
                                                "set_size",
                                                "set_size_constraints",
                                                "set_skip_taskbar",
                                                "set_theme",
                                                "set_title",
                                                "set_title_bar_style",
                                                "set_visible_on_all_workspaces",
                                                "show",
                                                "start_dragging",
                                                "start_resize_dragging",
                                                "theme",
                                                "title",
                                                "toggle_maximize",
                                                "unmaximize",
                                                "unminimize"};
// These 28 are the window commands granted. Setters such as set_size, and show and close, are not
// among them.
constexpr std::string_view kWindowDefaults[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};

constexpr std::string_view kDialogCommands[] = {"message", "open", "save"};
// Dialog's default set lists message, save and open, in that order.
constexpr std::string_view kDialogDefaults[] = {"message", "save", "open"};
// "allow-ask" and "allow-confirm", with their deny- pairs, both name message. After sorting, the
// dialog manifest holds allow-ask, allow-confirm, allow-message, allow-open and allow-save.
constexpr Alias kDialogAliases[] = {{"ask", "message"}, {"confirm", "message"}};

// The built-in groups in manifest order, then the dialog plugin's.
constexpr GroupTable kGroups[] = {
    {"core:app", kAppCommands, kAppDefaults},          {"core:event", kEventCommands, kEventCommands},
    {"core:image", kImageCommands, kImageCommands},    {"core:menu", kMenuCommands, kMenuCommands},
    {"core:path", kPathCommands, kPathCommands},       {"core:resources", kResourcesCommands, kResourcesCommands},
    {"core:tray", kTrayCommands, kTrayCommands},       {"core:webview", kWebviewCommands, kWebviewDefaults},
    {"core:window", kWindowCommands, kWindowDefaults}, {"dialog", kDialogCommands, kDialogDefaults, kDialogAliases},
};

// The umbrella set, in set order.
constexpr std::string_view kCoreDefault[] = {"core:path:default",      "core:event:default", "core:window:default",
                                             "core:webview:default",   "core:app:default",   "core:image:default",
                                             "core:resources:default", "core:menu:default",  "core:tray:default"};

// Resolution starts from manifest "core", set "default". Its nine references name every group
// except dialog, so no dialog command is granted.
constexpr std::string_view kGrantedSet = "core:default";
// Every grant names this label as its only pattern. With no wildcard in it, glob_match accepts
// only a window labelled exactly "main".
constexpr std::string_view kGrantedWindow = "main";

// "set_app_theme" becomes "set-app-theme". The permission identifiers add an "allow-" or "deny-"
// prefix to this suffix.
std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::replace(suffix.begin(), suffix.end(), '_', '-');
  return suffix;
}

// Splits "core:path:default" into its manifest ("core:path") and set ("default") names.
std::pair<std::string_view, std::string_view> split_set_reference(std::string_view reference) {
  // The last colon separates the set name, so "core:path:default" gives ("core:path", "default")
  // and "core:default" gives ("core", "default"). A reference without a colon yields the whole
  // text for both halves.
  const auto colon = reference.rfind(':');
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

// "core:window" gives "window"; "dialog" is returned unchanged.
std::string_view group_short_name(std::string_view manifest) {
  constexpr std::string_view kCorePrefix = "core:";
  return manifest.starts_with(kCorePrefix) ? manifest.substr(kCorePrefix.size()) : manifest;
}

// Linear search by identifier; returns null when the manifest has no such permission.
const Permission* find_permission(const PermissionManifest& manifest, std::string_view id) {
  const auto it = std::find_if(manifest.permissions.begin(), manifest.permissions.end(),
                               [&](const Permission& p) { return p.identifier == id; });
  return it == manifest.permissions.end() ? nullptr : &*it;
}

// Collects the commands a permission set allows, following nested set references.
void collect_allowed(const PermissionManifests& manifests, std::string_view set_reference,
                     std::vector<std::pair<std::string, std::string>>& out) {
  const auto [manifest_name, set_name] = split_set_reference(set_reference);
  const auto manifest = manifests.find(manifest_name);
  // Only a manifest's default set is followed. A reference naming an unknown manifest or a
  // different set name adds nothing and raises no error.
  if (manifest == manifests.end() || manifest->second.default_set.identifier != set_name) {
    return;
  }
  for (const auto& entry : manifest->second.default_set.permissions) {
    // An entry containing a colon refers to another set and is expanded recursively. A plain entry
    // names a permission of this manifest.
    if (entry.find(':') != std::string::npos) {
      collect_allowed(manifests, entry, out);
      continue;
    }
    if (const Permission* permission = find_permission(manifest->second, entry)) {
      for (const auto& command : permission->allow) {
        // Each allowed command is paired with the short group name: "allow-join" in "core:path"
        // gives ("path", "join"). An entry with no matching permission is skipped.
        out.emplace_back(std::string(group_short_name(manifest_name)), command);
      }
    }
  }
}

// Window-label patterns: "*" matches any run of characters, "?" any one character.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Recursive match. For example, "m*n" against "main": 'm' matches, then "*n" tries skipping 0, 1
  // and 2 characters of "ain" and succeeds when "n" meets "n". An empty pattern matches only empty
  // text.
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // skip may reach text.size(), so '*' can also match an empty run.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '?' && pattern.front() != text.front()) return false;
  return glob_match(pattern.substr(1), text.substr(1));
}

// A grant applies only in its own execution context, and only when one of its window patterns
// matches the label. A grant with no patterns never matches.
bool grant_matches(const Grant& grant, std::string_view window_label, ExecutionContext context) {
  if (grant.context != context) return false;
  return std::any_of(grant.windows.begin(), grant.windows.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, window_label); });
}

bool any_grant_matches(const std::map<std::string, std::vector<Grant>, std::less<>>& grants, std::string_view key,
                       std::string_view window_label, ExecutionContext context) {
  // Returns false when the key has no entry; otherwise returns true if any of its grants matches.
  const auto it = grants.find(key);
  if (it == grants.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const Grant& g) { return grant_matches(g, window_label, context); });
}

}  // namespace

// "path" and "join" give "plugin:path|join". build_resolved_capability stores its grants under
// keys of this form.
std::string command_key(std::string_view group, std::string_view command) {
  std::string key = "plugin:";
  key.append(group).append("|").append(command);
  return key;
}

PermissionManifests build_permission_manifests() {
  PermissionManifests manifests;
  // The core manifest carries only the nine set references and no permissions of its own.
  PermissionManifest core{"core", {"default", {}}, {}};
  for (const auto entry : kCoreDefault) core.default_set.permissions.emplace_back(entry);
  manifests.emplace(core.name, std::move(core));

  for (const GroupTable& group : kGroups) {
    PermissionManifest manifest{std::string(group.name), {"default", {}}, {}};
    // The default set refers to permissions by their "allow-" identifiers, in the group's default
    // order. Aliases never enter it.
    for (const auto command : group.defaults) {
      manifest.default_set.permissions.push_back("allow-" + permission_suffix(command));
    }
    std::vector<std::pair<std::string, std::string_view>> rows;  // suffix, command
    for (const auto command : group.commands) rows.emplace_back(permission_suffix(command), command);
    for (const Alias& alias : group.aliases) rows.emplace_back(alias.permission, alias.command);
    // Rows are sorted by suffix, then by command, so identifiers come out alphabetical whatever
    // the table order: "set-icon" comes before "set-title".
    std::sort(rows.begin(), rows.end());
    for (const auto& [suffix, command] : rows) {
      manifest.permissions.push_back({"allow-" + suffix, {std::string(command)}, {}});
    }
    // All allow- permissions come before all deny- permissions. Each deny- permission leaves the
    // allow list empty and puts its one command in the other list.
    for (const auto& [suffix, command] : rows) {
      manifest.permissions.push_back({"deny-" + suffix, {}, {std::string(command)}});
    }
    // emplace keeps the first manifest stored under a name. The core manifest and the ten group
    // names are all distinct, so none is dropped.
    manifests.emplace(manifest.name, std::move(manifest));
  }
  return manifests;
}

ResolvedCapability build_resolved_capability(const PermissionManifests& manifests) {
  std::vector<std::pair<std::string, std::string>> commands;
  collect_allowed(manifests, kGrantedSet, commands);
  ResolvedCapability capability;
  for (const auto& [group, command] : commands) {
    // Each collected command gets one grant, in the local context, with the single window pattern
    // "main".
    Grant grant{ExecutionContext::local, {std::string(kGrantedWindow)}, {}};
    // Assignment replaces any earlier grant list, so a command reached twice still holds one
    // grant. denied stays empty, so allows comes down to this allowed lookup.
    capability.allowed[command_key(group, command)] = {std::move(grant)};
  }
  return capability;
}

// Keeps the manifests alongside the capability; allows consults only the capability.
PermissionChecker::PermissionChecker(PermissionManifests manifests, ResolvedCapability capability)
    : manifests_(std::move(manifests)), capability_(std::move(capability)) {}

bool PermissionChecker::allows(std::string_view key, std::string_view window_label, ExecutionContext context) const {
  // A matching deny grant wins over any allow grant. An unknown key, another window label or a
  // non-local context gives false. For example, "plugin:window|title" from "main" in the local
  // context is allowed, but "plugin:window|close" is not.
  if (any_grant_matches(capability_.denied, key, window_label, context)) return false;
  return any_grant_matches(capability_.allowed, key, window_label, context);
}

}  // namespace quillmere::config

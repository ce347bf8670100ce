/*
 * Tests the built-in permission tables. Each group has a manifest of allow- and deny- permissions
 * plus a default set. The capability is resolved from these and maps "plugin:group|command" keys
 * to grants. The checker answers whether a key may run from a given window label in a given
 * execution context. The fixture builds all three in order, because the capability is derived from
 * the manifests and the checker takes both. The tests pin group sizes, naming, which commands the
 * grant covers, and that only the main window in a local context is allowed.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <set>

namespace quillmere::config {
namespace {

class PermissionTablesTest : public ::testing::Test {
 protected:
  PermissionManifests manifests = build_permission_manifests();
  ResolvedCapability capability = build_resolved_capability(manifests);
  PermissionChecker checker{manifests, capability};

  // Counts capability keys whose prefix is "plugin:<group>|"; group "window" matches
  // "plugin:window|title", for example. The bar stops "app" from also matching any group name that
  // merely starts with it.
  std::size_t granted_in(std::string_view group) const {
    const std::string prefix = "plugin:" + std::string(group) + "|";
    std::size_t count = 0;
    for (const auto& [key, grants] : capability.allowed) count += key.starts_with(prefix) ? 1 : 0;
    return count;
  }
};

TEST_F(PermissionTablesTest, ManifestsHaveTheGroupsCountsAndDefaultSets) {
  struct Case {
    std::string name;
    std::size_t commands;  // allow- and deny- permissions each
    std::size_t defaults;
    std::size_t granted;
  };
  // Each row gives the group, its command count, its default-set size and how many keys it grants.
  // dialog has three defaults but grants none, while core:app grants its 8 defaults out of 15
  // commands.
  const Case cases[] = {
      {"core:app", 15, 8, 8},      {"core:event", 4, 4, 4},     {"core:image", 5, 5, 5},   {"core:menu", 22, 22, 22},
      {"core:path", 8, 8, 8},      {"core:resources", 1, 1, 1}, {"core:tray", 12, 12, 12}, {"core:webview", 18, 4, 4},
      {"core:window", 78, 28, 28}, {"dialog", 5, 3, 0},
  };
  // Eleven manifests: the ten rows above plus "core", which is checked below because it holds no
  // permissions of its own.
  ASSERT_EQ(manifests.size(), 11u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = manifests.find(c.name);
    ASSERT_NE(it, manifests.end());
    const PermissionManifest& manifest = it->second;
    EXPECT_EQ(manifest.default_set.identifier, "default");
    EXPECT_EQ(manifest.default_set.permissions.size(), c.defaults);
    // The first `commands` entries are allow- permissions naming one command each, followed by as
    // many deny- permissions.
    ASSERT_EQ(manifest.permissions.size(), 2 * c.commands);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < manifest.permissions.size(); ++i) {
      const Permission& p = manifest.permissions[i];
      ids.insert(p.identifier);
      const bool allow = i < c.commands;
      EXPECT_TRUE(p.identifier.starts_with(allow ? "allow-" : "deny-")) << p.identifier;
      EXPECT_EQ(p.allow.size(), allow ? 1u : 0u) << p.identifier;
      EXPECT_EQ(p.deny.size(), allow ? 0u : 1u) << p.identifier;
      // The two sides are equal only when i and i - 1 fall in the same half. The boundary at i ==
      // commands is skipped, so each half must be ascending on its own.
      if (i > 0 && (i < c.commands) == (i - 1 < c.commands)) {
        EXPECT_LT(manifest.permissions[i - 1].identifier, p.identifier);
      }
    }
    // A set as large as the list proves the identifiers are unique, and the default set may only
    // name identifiers among them.
    EXPECT_EQ(ids.size(), manifest.permissions.size());
    for (const auto& entry : manifest.default_set.permissions) {
      EXPECT_TRUE(ids.contains(entry)) << entry;
    }
    // Capability keys drop the "core:" prefix, so "core:window" is counted under "plugin:window|".
    const std::string short_name = c.name.starts_with("core:") ? c.name.substr(5) : c.name;
    EXPECT_EQ(granted_in(short_name), c.granted);
  }
  const PermissionManifest& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  // The core default set names every other core group's default set, in this order.
  EXPECT_EQ(core.default_set.permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifests.at("dialog").default_set.permissions,
            (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
}

TEST_F(PermissionTablesTest, PermissionNamesFollowTheCommandNames) {
  const auto& menu = manifests.at("core:menu").permissions;
  const auto it = std::find_if(menu.begin(), menu.end(),
                               [](const Permission& p) { return p.identifier == "allow-set-as-help-menu-for-nsapp"; });
  ASSERT_NE(it, menu.end());
  // Identifiers put dashes where command names have underscores: allow-set-as-help-menu-for-nsapp
  // covers set_as_help_menu_for_nsapp.
  EXPECT_EQ(it->allow, std::vector<std::string>{"set_as_help_menu_for_nsapp"});

  // The ask and confirm permissions, both allow- and deny-, cover the message command rather than
  // commands of their own names.
  for (const std::string id : {"allow-ask", "allow-confirm", "deny-ask", "deny-confirm"}) {
    SCOPED_TRACE(id);
    const auto& dialog = manifests.at("dialog").permissions;
    const auto p = std::find_if(dialog.begin(), dialog.end(), [&](const Permission& q) { return q.identifier == id; });
    ASSERT_NE(p, dialog.end());
    const auto& commands = id.starts_with("allow-") ? p->allow : p->deny;
    EXPECT_EQ(commands, std::vector<std::string>{"message"});
  }
}

TEST_F(PermissionTablesTest, CapabilityGrantsExactlyTheCoreDefaultSetToMain) {
  // 92 is the sum of the granted column: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 + 0.
  EXPECT_EQ(capability.allowed.size(), 92u);
  EXPECT_TRUE(capability.denied.empty());
  for (const auto& [key, grants] : capability.allowed) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(key.starts_with("plugin:"));
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].context, ExecutionContext::local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
  }
  // The first key in the map's iteration order is app's bundle_type.
  EXPECT_EQ(capability.allowed.begin()->first, "plugin:app|bundle_type");
}

TEST_F(PermissionTablesTest, CheckerAllowsGrantedCallsFromMainOnly) {
  struct Case {
    std::string name;
    std::string key;
    std::string window;
    ExecutionContext context;
    bool allowed;
  };
  // The label must equal "main" exactly, so "main2" is refused, and the context must be local.
  // Commands outside the granted default sets are refused even from main, and so are all the
  // dialog commands. command_key("app", "version") is expected to build the same
  // "plugin:app|version" form as the literal keys.
  const Case cases[] = {
      {"window title from main", "plugin:window|title", "main", ExecutionContext::local, true},
      {"app version from main", command_key("app", "version"), "main", ExecutionContext::local, true},
      {"framework version", "plugin:app|framework_version", "main", ExecutionContext::local, true},
      {"path join", "plugin:path|join", "main", ExecutionContext::local, true},
      {"devtools toggle", "plugin:webview|internal_toggle_devtools", "main", ExecutionContext::local, true},
      {"same key from another label", "plugin:window|title", "other", ExecutionContext::local, false},
      {"label that only starts with main", "plugin:window|title", "main2", ExecutionContext::local, false},
      {"remote page", "plugin:window|title", "main", ExecutionContext::remote, false},
      {"set_title", "plugin:window|set_title", "main", ExecutionContext::local, false},
      {"close", "plugin:window|close", "main", ExecutionContext::local, false},
      {"create webview", "plugin:webview|create_webview", "main", ExecutionContext::local, false},
      {"app hide", "plugin:app|app_hide", "main", ExecutionContext::local, false},
      {"dialog message", "plugin:dialog|message", "main", ExecutionContext::local, false},
      {"dialog open", "plugin:dialog|open", "main", ExecutionContext::local, false},
      {"dialog save", "plugin:dialog|save", "main", ExecutionContext::local, false},
      {"dialog ask", "plugin:dialog|ask", "main", ExecutionContext::local, false},
      {"unknown command", "plugin:window|teleport", "main", ExecutionContext::local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checker.allows(c.key, c.window, c.context), c.allowed);
  }
}

TEST_F(PermissionTablesTest, CommandsLeftOutOfTheGrantAreDefinedButRefused) {
  struct Case {
    std::string group;
    std::vector<std::string> commands;
  };
  // Each command listed here has an allow- permission in its manifest but lies outside the granted
  // defaults, so it is defined and still refused.
  const Case cases[] = {
      {"app",
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
        "set_app_theme", "set_dock_visibility"}},
      {"webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
      {"window",
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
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
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
      {"dialog", {"message", "open", "save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // Only dialog's manifest name has no "core:" prefix.
    const auto& permissions = manifests.at(c.group == "dialog" ? c.group : "core:" + c.group).permissions;
    for (const auto& command : c.commands) {
      SCOPED_TRACE(command);
      EXPECT_TRUE(std::any_of(permissions.begin(), permissions.end(),
                              [&](const Permission& p) { return p.allow == std::vector<std::string>{command}; }));
      EXPECT_FALSE(checker.allows(command_key(c.group, command), "main", ExecutionContext::local));
    }
  }
}

TEST_F(PermissionTablesTest, NoBuiltInCommandForAnotherWindow) {
  // Every granted key is allowed from main and refused from any other label, here "settings".
  for (const auto& [key, grants] : capability.allowed) {
    EXPECT_FALSE(checker.allows(key, "settings", ExecutionContext::local)) << key;
    EXPECT_TRUE(checker.allows(key, "main", ExecutionContext::local)) << key;
  }
}

}  // namespace
}  // namespace quillmere::config

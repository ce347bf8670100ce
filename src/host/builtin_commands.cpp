/*
 * Answers the host's built-in "plugin:" commands from a table, built once, that maps each command
 * key to a handler. Each handler takes the parsed JSON arguments and a BuiltinEnvironment. The app
 * handlers echo identity strings and the window handlers read one field of the WindowSnapshot. The
 * path handlers work purely lexically with std::filesystem and never touch the disk. Every success
 * is JSON text: strings go through core::append_json_string, flags become true or false, and sizes
 * and positions become small objects.
 */
#include "host/builtin_commands.h"

#include <filesystem>
#include <functional>
#include <map>

#include "core/json_writer.h"

namespace quillmere::host {
namespace {

using Answer = core::Result<std::string>;

std::string json_text(std::string_view text) {
  std::string out;
  core::append_json_string(out, text);
  return out;
}

std::string json_bool(bool flag) { return flag ? "true" : "false"; }

// Built by concatenation: 800 by 600 gives {"width":800,"height":600}.
std::string json_size(int width, int height) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

std::string json_position(int x, int y) { return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}"; }

// There are two separate failures: a missing key, and a value that core::read_json_string rejects.
// For the second, the reader's own message follows the key and command names.
core::Result<std::string> path_argument(const core::Json& args, std::string_view key, std::string_view command) {
  const core::Json* member = core::find_json_member(args, key);
  if (member == nullptr) {
    return core::fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
                      std::string(command) + " missing required key " + std::string(key));
  }
  auto text = core::read_json_string(*member);
  if (!text) {
    return core::fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                      "`: " + text.error());
  }
  return text;
}

using PathFn = std::function<Answer(const std::filesystem::path&)>;

// Shared front of the single-path commands: the "path" argument is read and checked before fn
// runs, so each lambda only ever sees a path built from a string.
Answer with_path(const core::Json& args, std::string_view command, const PathFn& fn) {
  auto text = path_argument(args, "path", command);
  if (!text) return std::move(text).take_error();
  return fn(std::filesystem::path(*text));
}

Answer path_basename(const core::Json& args) {
  auto text = path_argument(args, "path", "basename");
  if (!text) return std::move(text).take_error();
  // Normalising first folds "." and ".." segments, so "docs/./notes/../report.txt" names
  // "report.txt". A path ending in a separator has an empty file name and fails below.
  std::string name = std::filesystem::path(*text).lexically_normal().filename().string();
  if (name.empty() || name == "." || name == "..") return core::fail("The path has no file name");
  // A null "ext" counts as absent. The suffix is cut only when the name is longer than it:
  // "/docs/report.txt" with ".txt" gives "report", while "txt" with "txt" stays "txt".
  if (const core::Json* ext = core::find_json_member(args, "ext"); ext != nullptr && !ext->is_null()) {
    auto suffix = core::read_json_string(*ext);
    if (!suffix) return core::fail("invalid args `ext` for command `basename`: " + suffix.error());
    if (name.size() > suffix->size() && name.ends_with(*suffix)) name.resize(name.size() - suffix->size());
  }
  return json_text(name);
}

Answer path_dirname(const core::Json& args) {
  return with_path(args, "dirname", [](const std::filesystem::path& path) -> Answer {
    // A bare root such as "/" has a root but nothing after it, so there is no parent to give.
    if (!path.has_relative_path() && path.has_root_path()) return core::fail("The path has no parent folder");
    std::filesystem::path parent = path.parent_path();
    // A single relative name such as "notes.txt" has an empty parent_path and fails too. "/a/b"
    // gives "/a".
    if (parent.empty()) return core::fail("The path has no parent folder");
    return json_text(parent.string());
  });
}

Answer path_extname(const core::Json& args) {
  return with_path(args, "extname", [](const std::filesystem::path& path) -> Answer {
    // Only the last component's last extension counts, so "archive.tar.gz" answers "gz". A name
    // ending in a bare dot gives "." and ".bashrc" gives nothing; both fail the size check.
    std::string ext = path.filename().extension().string();
    if (ext.size() < 2) return core::fail("The path has no extension");
    return json_text(ext.substr(1));
  });
}

Answer path_is_absolute(const core::Json& args) {
  return with_path(args, "is_absolute",
                   [](const std::filesystem::path& path) -> Answer { return json_bool(path.is_absolute()); });
}

Answer path_normalize(const core::Json& args) {
  return with_path(args, "normalize", [](const std::filesystem::path& path) -> Answer {
    std::string normal = path.lexically_normal().string();
    // A trailing separator is dropped unless the text is just "/", so "a/./b/../c/" becomes "a/c".
    // An empty result becomes ".".
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return json_text(normal.empty() ? "." : normal);
  });
}

Answer path_join(const core::Json& args) {
  const core::Json* member = core::find_json_member(args, "paths");
  if (member == nullptr) {
    return core::fail("invalid args `paths` for command `join`: command join missing required key paths");
  }
  auto parts = core::read_json_string_array(*member);
  if (!parts) return core::fail("invalid args `paths` for command `join`: " + parts.error());
  std::filesystem::path joined;
  // operator/= replaces the joined path whenever a part is absolute, so ["a", "/b", "c"] joins to
  // "/b/c". An empty array leaves an empty path, answered as ".".
  for (const auto& part : *parts) joined /= part;
  std::string normal = joined.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return json_text(normal.empty() ? "." : normal);
}

using Handler = std::function<Answer(const core::Json& args, const BuiltinEnvironment& env)>;

// The table is a function-local static. The language initialises it once, even under concurrent
// first calls, and it is never changed afterwards, so lookups from any thread only read it.
// std::less<> lets find take a string_view without building a std::string.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = [] {
    std::map<std::string, Handler, std::less<>> t;
    // Wraps a reader of WindowSnapshot into a Handler that ignores the arguments and reads
    // env.window.
    auto window = [](auto read) {
      return [read](const core::Json&, const BuiltinEnvironment& env) -> Answer { return read(env.window); };
    };
    t["plugin:app|name"] = [](const core::Json&, const BuiltinEnvironment& env) -> Answer {
      return json_text(env.product_name);
    };
    t["plugin:app|version"] = [](const core::Json&, const BuiltinEnvironment& env) -> Answer {
      return json_text(env.version);
    };
    t["plugin:app|identifier"] = [](const core::Json&, const BuiltinEnvironment& env) -> Answer {
      return json_text(env.identifier);
    };
    t["plugin:app|framework_version"] = [](const core::Json&, const BuiltinEnvironment& env) -> Answer {
      return json_text(env.framework_version);
    };
    t["plugin:path|basename"] = [](const core::Json& a, const BuiltinEnvironment&) { return path_basename(a); };
    t["plugin:path|dirname"] = [](const core::Json& a, const BuiltinEnvironment&) { return path_dirname(a); };
    t["plugin:path|extname"] = [](const core::Json& a, const BuiltinEnvironment&) { return path_extname(a); };
    t["plugin:path|is_absolute"] = [](const core::Json& a, const BuiltinEnvironment&) { return path_is_absolute(a); };
    t["plugin:path|normalize"] = [](const core::Json& a, const BuiltinEnvironment&) { return path_normalize(a); };
    t["plugin:path|join"] = [](const core::Json& a, const BuiltinEnvironment&) { return path_join(a); };
    t["plugin:window|title"] = window([](const WindowSnapshot& w) { return json_text(w.title); });
    t["plugin:window|inner_size"] =
        window([](const WindowSnapshot& w) { return json_size(w.inner_width, w.inner_height); });
    t["plugin:window|outer_size"] =
        window([](const WindowSnapshot& w) { return json_size(w.outer_width, w.outer_height); });
    t["plugin:window|inner_position"] =
        window([](const WindowSnapshot& w) { return json_position(w.inner_x, w.inner_y); });
    t["plugin:window|outer_position"] =
        window([](const WindowSnapshot& w) { return json_position(w.outer_x, w.outer_y); });
    // std::to_string prints a double with six decimals, so a factor of 2 answers "2.000000", which
    // is still a JSON number.
    t["plugin:window|scale_factor"] = window([](const WindowSnapshot& w) {
      std::string out = std::to_string(w.scale_factor);
      return out;
    });
    t["plugin:window|is_maximized"] = window([](const WindowSnapshot& w) { return json_bool(w.maximized); });
    t["plugin:window|is_minimized"] = window([](const WindowSnapshot& w) { return json_bool(w.minimized); });
    t["plugin:window|is_fullscreen"] = window([](const WindowSnapshot& w) { return json_bool(w.fullscreen); });
    t["plugin:window|is_visible"] = window([](const WindowSnapshot& w) { return json_bool(w.visible); });
    t["plugin:window|is_focused"] = window([](const WindowSnapshot& w) { return json_bool(w.focused); });
    t["plugin:window|is_decorated"] = window([](const WindowSnapshot& w) { return json_bool(w.decorated); });
    t["plugin:window|is_resizable"] = window([](const WindowSnapshot& w) { return json_bool(w.resizable); });
    t["plugin:window|is_maximizable"] = window([](const WindowSnapshot& w) { return json_bool(w.maximizable); });
    t["plugin:window|is_minimizable"] = window([](const WindowSnapshot& w) { return json_bool(w.minimizable); });
    t["plugin:window|is_closable"] = window([](const WindowSnapshot& w) { return json_bool(w.closable); });
    t["plugin:window|is_enabled"] = window([](const WindowSnapshot& w) { return json_bool(w.enabled); });
    t["plugin:window|is_always_on_top"] = window([](const WindowSnapshot& w) { return json_bool(w.always_on_top); });
    return t;
  }();
  return table;
}

}  // namespace

std::string not_supported_message(std::string_view key) {
  return "Command " + std::string(key) + " is not supported by this host";
}

std::string not_allowed_message(std::string_view key) {
  return "Command " + std::string(key) + " is not allowed for this page";
}

// Returns nullopt only when the key is absent from the table. A known key always yields its
// handler's Result, success or failure.
std::optional<core::Result<std::string>> answer_builtin(std::string_view key, const core::Json& args,
                                                        const BuiltinEnvironment& environment) {
  const auto& table = handlers();
  auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second(args, environment);
}

}  // namespace quillmere::host

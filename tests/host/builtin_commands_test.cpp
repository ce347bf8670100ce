/*
 * Checks answer_builtin, which takes a command key, parsed JSON arguments and a
 * BuiltinEnvironment. It gives no answer for keys it does not handle, and otherwise a result
 * holding JSON text or an error message. The environment built below supplies the values that the
 * app and window queries echo back.
 */
#include "host/builtin_commands.h"

#include <gtest/gtest.h>

namespace quillmere::host {
namespace {

BuiltinEnvironment environment() {
  BuiltinEnvironment env;
  env.product_name = "Quillmere";
  env.version = "0.1.0";
  env.identifier = "app.quillmere.desktop";
  env.window.title = "Quillmere";
  env.window.inner_width = 1280;
  env.window.inner_height = 800;
  env.window.resizable = true;
  return env;
}

TEST(BuiltinCommands, AnswersOrRefusesEachQuery) {
  struct Case {
    const char* name;
    const char* key;
    const char* args;
    bool ok;
    const char* expected;  // JSON on success, message otherwise
  };
  // The path cases fix the edge rules: extname keeps only the last suffix, a name with a leading
  // dot has no extension, root has neither a file name nor a parent, and join restarts at an
  // absolute part.
  const Case cases[] = {
      {"app name", "plugin:app|name", "{}", true, "\"Quillmere\""},
      {"app version", "plugin:app|version", "{}", true, "\"0.1.0\""},
      {"window title", "plugin:window|title", "{}", true, "\"Quillmere\""},
      {"window size", "plugin:window|inner_size", "{}", true, "{\"width\":1280,\"height\":800}"},
      {"resizable", "plugin:window|is_resizable", "{}", true, "true"},
      {"basename", "plugin:path|basename", R"({"path":"/a/b/report.pdf"})", true, "\"report.pdf\""},
      {"basename strips ext", "plugin:path|basename", R"({"path":"/a/report.pdf","ext":".pdf"})", true, "\"report\""},
      {"basename of root", "plugin:path|basename", R"({"path":"/"})", false, "The path has no file name"},
      {"dirname", "plugin:path|dirname", R"({"path":"/a/b/c.txt"})", true, "\"/a/b\""},
      {"dirname of root", "plugin:path|dirname", R"({"path":"/"})", false, "The path has no parent folder"},
      {"extname", "plugin:path|extname", R"({"path":"x/archive.tar.gz"})", true, "\"gz\""},
      {"extname of dot file", "plugin:path|extname", R"({"path":".gitignore"})", false, "The path has no extension"},
      {"is_absolute", "plugin:path|is_absolute", R"({"path":"rel/x"})", true, "false"},
      {"normalize", "plugin:path|normalize", R"({"path":"/a/./b/../c/"})", true, "\"/a/c\""},
      {"join", "plugin:path|join", R"({"paths":["/a","b","../c"]})", true, "\"/a/c\""},
      {"join absolute part", "plugin:path|join", R"({"paths":["a","/b"]})", true, "\"/b\""},
      {"missing path", "plugin:path|dirname", "{}", false,
       "invalid args `path` for command `dirname`: command dirname missing required key path"},
      {"ill-typed paths", "plugin:path|join", R"({"paths":"a"})", false, "invalid args `paths` for command `join`: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = core::parse_json_strict(c.args);
    ASSERT_TRUE(args.ok());
    auto answer = answer_builtin(c.key, *args, environment());
    ASSERT_TRUE(answer.has_value());
    // On a mismatch this prints whichever of value or error the answer holds.
    ASSERT_EQ(answer->ok(), c.ok) << (answer->ok() ? answer->value() : answer->error());
    if (c.ok) {
      EXPECT_EQ(answer->value(), c.expected);
    } else {
      // Errors are matched by prefix, so the ill-typed case fixes only the leading text, and
      // whatever the parser adds after it may change.
      EXPECT_TRUE(answer->error().starts_with(c.expected)) << answer->error();
    }
  }
}

TEST(BuiltinCommands, UnknownKeysAreLeftToTheCaller) {
  auto args = core::parse_json_strict("{}");
  ASSERT_TRUE(args.ok());
  // Unhandled keys, including a window setter and a bare name without a plugin prefix, return
  // nullopt so the caller decides what to do.
  for (const char* key : {"plugin:path|resolve_directory", "plugin:window|set_title", "plugin:app|nope", "title"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(answer_builtin(key, *args, environment()).has_value());
  }
  // not_supported_message puts the full key into a fixed sentence.
  EXPECT_EQ(not_supported_message("plugin:tray|new"), "Command plugin:tray|new is not supported by this host");
}

}  // namespace
}  // namespace quillmere::host

/*
 * Tests dispatch_command against a full CommandContext built from fresh local state, a Google
 * Drive state, a scripted picker and URL opener, and a task pool. The call helper turns the reply
 * callback into a future, so each test reads one answer synchronously, or nullopt when dispatch
 * declines the name. The cases cover exact name matching, the wording of argument errors,
 * tolerance of extra keys, and many simultaneous calls each getting a reply.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <future>

#include "scripted_services.h"

namespace quillmere::app {
namespace {

class DispatchTest : public ::testing::Test {
 protected:
  // Dispatches one call and waits for its answer; nullopt when the name was declined.
  std::optional<core::Result<std::string>> call(const std::string& name, const std::string& args) {
    std::promise<core::Result<std::string>> answer;
    auto answered = answer.get_future();
    // answered.get() below blocks until this callback fills the promise, which it holds by
    // reference.
    const bool handled = dispatch_command(
        context_, {name, args, [&answer](core::Result<std::string> reply) { answer.set_value(std::move(reply)); }});
    if (!handled) return std::nullopt;
    return answered.get();
  }

  local::AppState local_state_{local::new_scan_manifest()};
  // Calling .value() on the creation result means the fixture requires Drive state creation to
  // succeed.
  std::unique_ptr<drive::GoogleDriveState> drive_state_ = std::move(drive::create_google_drive_state()).value();
  testing::ScriptedFolderPicker picker_;
  testing::ScriptedUrlOpener url_opener_;
  core::TaskPool pool_;
  // Declared after the members it refers to, so those members are constructed first.
  CommandContext context_{local_state_, *drive_state_, picker_, url_opener_, pool_};
};

TEST_F(DispatchTest, MatchesTheEightNamesByteForByte) {
  // Each name differs from a real command by case, a space, truncation, an extra character or a
  // trailing newline, or it is empty or unknown.
  const char* declined[] = {
      "Scan_folder",           "scan_folder ", " scan_folder", "scan_fold", "scan_folderx", "TRASH_FILES", "",
      "google_drive_status\n", "nope"};
  for (const char* name : declined) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call(name, "{}").has_value());
  }
  // The not-found text embeds the name exactly as given.
  EXPECT_EQ(not_found_message("nope"), "Command nope not found");
  // Untouched state: the manifest was never reset.
  EXPECT_EQ(*local_state_.scan_manifest->with([](local::ScanManifest& m) { return m.generation; }), 0U);
}

TEST_F(DispatchTest, RejectsMissingAndIllTypedArgumentsBeforeTheBodyRuns) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // Each expected error names the offending key and gives the type found and the type expected. A
  // non-object argument names no key.
  const Case cases[] = {
      {"scan_folder", "{}",
       "invalid args `root` for command `scan_folder`: command scan_folder missing required key root"},
      {"scan_folder", R"({"root":5})",
       "invalid args `root` for command `scan_folder`: invalid type: integer `5`, expected a string"},
      {"scan_folder", R"({"root":null})",
       "invalid args `root` for command `scan_folder`: invalid type: null, expected a string"},
      {"trash_files", R"({"ids":"a"})",
       "invalid args `ids` for command `trash_files`: invalid type: string \"a\", expected a sequence"},
      {"trash_files", R"({"ids":["a",7]})",
       "invalid args `ids` for command `trash_files`: invalid type: integer `7`, expected a string"},
      {"trash_google_drive_files", "{}",
       "invalid args `ids` for command `trash_google_drive_files`: command trash_google_drive_files missing "
       "required key ids"},
      {"scan_folder", "[]", "invalid args for command `scan_folder`: invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const auto reply = call(c.command, c.args);
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->ok());
    EXPECT_EQ(reply->error(), c.error);
  }
  // A generation still at 0 shows that no failed call reached a scan.
  EXPECT_EQ(*local_state_.scan_manifest->with([](local::ScanManifest& m) { return m.generation; }), 0U);
}

TEST_F(DispatchTest, MalformedArgumentTextIsRejectedWithTheReadersReason) {
  // The cases are an unclosed object, a duplicated key, text after the value, and a byte that is
  // not valid UTF-8. Only the common prefix is checked, because the reader's reason varies.
  for (const char* args : {"{", R"({"root":"a","root":"b"})", "{} trailing", "\xff"}) {
    SCOPED_TRACE(args);
    const auto reply = call("scan_folder", args);
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->ok());
    // rfind starting at position 0 can only match at index 0, so this works as a starts-with test.
    EXPECT_EQ(reply->error().rfind("invalid args for command `scan_folder`: ", 0), 0U) << reply->error();
  }
}

TEST_F(DispatchTest, ExtraKeysAndEmptyIdListsPassArgumentDecoding) {
  // These replies may still fail for other reasons, since the root need not exist. Only an
  // argument-decoding error fails the case.
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"scan_folder", R"({"root":"/nonexistent-quillmere","extra":[1,2]})"},
           {"trash_files", R"({"ids":[]})"},
           {"google_drive_status", R"({"unused":true})"}}) {
    SCOPED_TRACE(command);
    const auto reply = call(command, args);
    ASSERT_TRUE(reply.has_value());
    if (!reply->ok()) {
      EXPECT_EQ(reply->error().find("invalid args"), std::string::npos) << reply->error();
    }
  }
}

TEST_F(DispatchTest, ManyCallsAtOnceEachGetTheirOwnAnswer) {
  std::vector<std::future<core::Result<std::string>>> answers;
  // The vector is sized up front, so no reallocation moves a promise that a callback refers to.
  std::vector<std::promise<core::Result<std::string>>> promises(64);
  for (auto& promise : promises) {
    answers.push_back(promise.get_future());
    // The root value 1 is ill-typed, so every reply is a failure. The test checks that each future
    // is fulfilled, not what the reply says.
    ASSERT_TRUE(dispatch_command(context_, {"scan_folder", R"({"root":1})", [&promise](core::Result<std::string> r) {
                                              promise.set_value(std::move(r));
                                            }}));
  }
  for (auto& answer : answers) EXPECT_FALSE(answer.get().ok());
}

}  // namespace
}  // namespace quillmere::app

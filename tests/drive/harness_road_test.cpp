// The whole Drive road through the headless harness, as the page would drive it, against the fake
// of Google and the real Secret Service; then a second process that finds the saved credential.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/json_reader.h"
#include "drive/authorization.h"
#include "drive/stored_credential.h"
#include "fake_drive.h"
#include "keyring_session.h"

namespace quillmere::drive {
namespace {

using testing::FakeDrive;
using testing::FakeDriveFile;
using testing::FakeGoogleServer;

constexpr const char* kClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

// One harness process: a request line in, a reply line out.
class Harness {
 public:
  explicit Harness(std::vector<std::string> args) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      std::vector<char*> argv{const_cast<char*>(QM_HARNESS_PATH)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(QM_HARNESS_PATH, argv.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }
  ~Harness() {
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // Sends a command and returns the parsed reply object.
  core::Json call(const std::string& command, const std::string& args = "{}") {
    return core::Json::parse(exchange(R"({"command":")" + command + R"(","args":)" + args + "}"));
  }

  // Sends `line` byte for byte, then a line end, and returns the reply line.
  std::string exchange(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), in_);
    std::fputc('\n', in_);
    std::fflush(in_);
    std::string reply;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') reply.push_back(static_cast<char>(c));
    return reply;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

std::string listed(const std::string& id) {
  return R"({"id":")" + id + R"(","name":")" + id + R"(.txt","mimeType":"text/plain","size":"5",)" +
         R"("modifiedTime":"2023-01-01T00:00:00.000Z","version":"1","parents":["root"],)" +
         R"("capabilities":{"canTrash":true}})";
}

TEST(HarnessDriveRoad, WholeRoadAndASecondProcess) {
  if (const std::string problem = testing::ensure_test_keyring(); !problem.empty()) GTEST_SKIP() << problem;
  auto store = platform::make_secret_service_store();
  ASSERT_TRUE(store->open());
  (void)clear_stored_credential(*store);

  FakeGoogleServer server;
  FakeDrive drive(server, kClientId);
  const auto dir = testing::test_scratch_dir("harness-road");
  const std::string ca_file = (dir / "ca.pem").string();
  std::ofstream(ca_file) << server.ca_pem();
  const std::vector<std::string> args{"--google-base", server.base_url(),    "--google-ca",
                                      ca_file,         "--google-client-id", kClientId};

  drive.set_page("", R"({"files":[)" + listed("a") + "," + listed("b") + R"(],"nextPageToken":"p2"})");
  drive.set_page("p2", R"({"files":[)" + listed("c") + "," + listed("d") + R"(],"nextPageToken":"p3"})");
  drive.set_page("p3", R"({"files":[)" + listed("e") + "," + listed("f") + "]}");
  drive.put_file({"a", "1", false, true, std::nullopt, true});
  drive.put_file({"b", "1", true, true, std::nullopt, true});    // already trashed
  drive.put_file({"c", "2", false, true, std::nullopt, true});   // version changed
  drive.put_file({"d", "1", false, false, std::nullopt, true});  // not trashable
  // e and f are gone: 404

  {
    Harness harness(args);
    EXPECT_EQ(harness.call("google_drive_status").dump(),
              R"({"ok":true,"value":{"configured":true,"connected":false}})");
    const auto connected = harness.call("connect_google_drive");
    EXPECT_EQ(connected.dump(), R"({"ok":true,"value":{"account":{"displayName":"Ana Silva",)"
                                R"("emailAddress":"ana@example.com"},"configured":true,"connected":true}})");

    const auto scan = harness.call("scan_google_drive");
    ASSERT_TRUE(scan["ok"].get<bool>()) << scan.dump();
    const auto& files = scan["value"]["files"];
    ASSERT_EQ(files.size(), 6U);
    EXPECT_EQ(scan["value"]["totalSizeBytes"], 30);
    EXPECT_EQ(scan["value"]["truncated"], false);
    std::map<std::string, std::string> scan_id;
    for (const auto& file : files) scan_id[file["name"].get<std::string>().substr(0, 1)] = file["id"];

    const std::string ids = R"([")" + scan_id["a"] + R"(",")" + scan_id["b"] + R"(",")" + scan_id["c"] + R"(",")" +
                            scan_id["d"] + R"(",")" + scan_id["a"] + R"(",")" + scan_id["e"] + R"("])";
    const auto trash = harness.call("trash_google_drive_files", R"({"ids":)" + ids + "}");
    ASSERT_TRUE(trash["ok"].get<bool>()) << trash.dump();
    EXPECT_EQ(trash["value"]["trashedIds"],
              core::Json::parse(R"([")" + scan_id["a"] + R"(",")" + scan_id["b"] + R"("])"));
    const auto& failed = trash["value"]["failed"];
    ASSERT_EQ(failed.size(), 4U);
    EXPECT_EQ(failed[0]["message"], "This Drive file changed since the scan; scan Drive again");
    EXPECT_EQ(failed[1]["message"], "Google Drive no longer allows this file to be moved to Trash");
    EXPECT_EQ(failed[2]["message"], "The same Drive scan item was selected more than once");
    EXPECT_EQ(failed[3]["message"], "This Drive file no longer exists or is no longer accessible.");
    EXPECT_TRUE(drive.file("a")->trashed);

    EXPECT_EQ(harness.call("disconnect_google_drive")["value"]["message"],
              "Google Drive access was revoked and the local index was cleared.");
    EXPECT_EQ(drive.revoked_tokens().size(), 1U);
    EXPECT_EQ(harness.call("google_drive_status").dump(),
              R"({"ok":true,"value":{"configured":true,"connected":false}})");
    ASSERT_TRUE(harness.call("connect_google_drive")["ok"].get<bool>());
  }

  drive.set_revocation_reachable(false);
  {
    Harness second(args);
    const auto status = second.call("google_drive_status");
    EXPECT_EQ(status.dump(), R"({"ok":true,"value":{"account":{"displayName":"Ana Silva",)"
                             R"("emailAddress":"ana@example.com"},"configured":true,"connected":true}})");
    EXPECT_EQ(second.call("disconnect_google_drive")["value"]["message"],
              "Disconnected locally, but Google could not confirm revocation. You can remove Quillmere from your "
              "Google Account permissions.");
    EXPECT_EQ(second.call("google_drive_status").dump(),
              R"({"ok":true,"value":{"configured":true,"connected":false}})");
  }
  EXPECT_EQ(store->read(stored_credential_entry()).status, platform::SecretReadStatus::not_found);
}

// A request line is read whole, so a NUL in it makes it unreadable instead of hiding what follows.
TEST(HarnessLines, ANulMakesTheWholeLineUnreadable) {
  using namespace std::string_literals;
  Harness harness({});
  EXPECT_EQ(harness.exchange("{\"command\":\"nope\",\"args\":{}}\0\xff\xfe\xfd"s),
            R"({"ok":false,"error":"unreadable request"})");
  EXPECT_EQ(harness.call("nope").dump(), R"({"error":"Command nope not found","ok":false})");
}

}  // namespace
}  // namespace quillmere::drive

// choose_folder, scan_folder and trash_files through the command harness, with the real desktop
// trash inside the test area.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "local_test_support.h"

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

// The .trashinfo file whose Path line names `original`, or an empty path.
fs::path trash_info_for(const fs::path& original) {
  // Looks in the trash's info folder; if nothing has been trashed yet there is no such folder, and
  // the result is an empty path.
  const fs::path info = trash_dir() / "info";
  if (!fs::exists(info)) return {};
  for (const auto& entry : fs::directory_iterator(info)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The newlines on both sides make this match a whole Path line, so a longer name with the same
    // beginning does not match, and a Path line with no newline after it is not found.
    if (text.str().find("\nPath=" + original.string() + "\n") != std::string::npos) return entry.path();
  }
  return {};
}

TEST(Harness, ChooseScanAndTrashMoveFilesToTheDesktopTrash) {
  TempTree tree;
  tree.file("photo-copy.jpg", "same picture");
  tree.file("photo.jpg", "same picture");
  tree.file("notes.txt", "keep me");
  Harness harness;

  // Scanning is refused before any folder has been chosen.
  EXPECT_EQ(harness.command("scan_folder", {{"root", tree.root().string()}}),
            (Json{{"ok", false}, {"error", "This folder was not selected with the Quillmere folder picker"}}));
  // No pick has been queued through request, so the picker answers as cancelled: ok is true and
  // the value is null, not an error.
  EXPECT_EQ(harness.command("choose_folder"), (Json{{"ok", true}, {"value", nullptr}}));  // cancelled
  EXPECT_EQ(harness.choose(tree.root()), (Json{{"ok", true}, {"value", tree.root().string()}}));

  const Json scan = harness.command("scan_folder", {{"root", tree.root().string()}});
  ASSERT_EQ(scan["ok"], true) << scan.dump();
  const Json& files = scan["value"]["files"];
  // The index checks below rely on byte order of the names: notes.txt at 0, photo-copy.jpg at 1,
  // photo.jpg at 2, because '-' sorts before '.'.
  ASSERT_EQ(files.size(), 3U);
  EXPECT_EQ(files[1]["name"], "photo-copy.jpg");
  EXPECT_EQ(files[1]["checksum"], files[2]["checksum"]);
  EXPECT_EQ(files[1]["checksumAlgorithm"], "sha256");
  // Only files whose content matches another file get a checksum; notes.txt is unique, so its
  // checksum is null.
  EXPECT_EQ(files[0]["checksum"], nullptr);

  const std::string copy_id = files[1]["id"];
  const std::string notes_id = files[0]["id"];
  // copy_id is sent twice: its first use is trashed, and the repeat is reported in failed without
  // failing the whole request.
  const Json trashed = harness.command("trash_files", {{"ids", {copy_id, notes_id, copy_id}}});
  ASSERT_EQ(trashed["ok"], true) << trashed.dump();
  // trashedIds keeps the order of first appearance.
  EXPECT_EQ(trashed["value"]["trashedIds"], (Json{copy_id, notes_id}));
  EXPECT_EQ(trashed["value"]["failed"],
            (Json::array({{{"id", copy_id}, {"message", "The same scan item was selected more than once"}}})));

  // The entry under files is named after the info file's stem, which is the .trashinfo name
  // without its extension.
  for (const char* name : {"photo-copy.jpg", "notes.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::exists(tree.root() / name));
    const fs::path info = trash_info_for(tree.root() / name);
    ASSERT_FALSE(info.empty()) << "no .trashinfo names the file";
    EXPECT_TRUE(fs::exists(trash_dir() / "files" / info.stem()));
  }
  // photo.jpg was not sent, so it stays even though it has the same content.
  EXPECT_TRUE(fs::exists(tree.root() / "photo.jpg"));

  // notes_id was used up by the earlier trash, so sending it again fails for that item while the
  // request as a whole still answers.
  const Json stale = harness.command("trash_files", {{"ids", {notes_id}}});
  EXPECT_EQ(stale["value"]["failed"][0]["message"], "This item is not part of the active scan; scan the folder again");
}

// The output of `command` run in a private session bus, where the desktop's trash service runs
// with this process's HOME and XDG_DATA_HOME.
std::string run_in_session(const std::string& command) {
  // stderr is discarded, so only stdout is captured. The command goes into the shell line as it
  // is, so callers must quote their arguments.
  const std::string line = "dbus-run-session -- " + command + " 2>/dev/null";
  FILE* pipe = ::popen(line.c_str(), "r");
  // If the pipe cannot be opened the output is empty, and the caller's search then finds nothing.
  if (pipe == nullptr) return {};
  std::string out;
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  ::pclose(pipe);
  return out;
}

// The trash written by trash_files must be listed and restored by the desktop's own tool, found by
// a path with a space, a percent sign and non-ASCII letters.
TEST(Harness, TheDesktopListsTrashedFilesByTheirPathsAndRestoresThem) {
  TempTree tree;
  // The space and '%' must appear in the listing as the plain path, not percent-encoded.
  const fs::path file = tree.file("Report 100%.txt", "curriculum");
  const fs::path accented = tree.file("Résumé.txt", "vitae");
  Harness harness;
  harness.choose(tree.root());
  const Json scan = harness.command("scan_folder", {{"root", tree.root().string()}});
  ASSERT_EQ(scan["ok"], true) << scan.dump();
  Json ids = Json::array();
  for (const auto& f : scan["value"]["files"]) ids.push_back(f["id"]);
  const Json trashed = harness.command("trash_files", {{"ids", ids}});
  ASSERT_EQ(trashed["value"]["failed"], Json::array()) << trashed.dump();
  ASSERT_FALSE(fs::exists(file));

  // The info file keeps the path's bytes, percent-encoded.
  std::ifstream info(trash_dir() / "info" / "Résumé.txt.trashinfo");
  std::stringstream info_text;
  info_text << info.rdbuf();
  // Each non-ASCII byte of the name is expected as %XX, while the folder part, which is plain
  // ASCII, is kept as it is.
  EXPECT_NE(info_text.str().find("\nPath=" + tree.root().string() + "/R%C3%A9sum%C3%A9.txt\n"), std::string::npos)
      << info_text.str();

  // "gio trash --list" prints one line per item: its trash:// address, a tab, the original path.
  std::istringstream listing(run_in_session("gio trash --list"));
  std::string address;
  for (std::string line; std::getline(listing, line);) {
    // The match is on a tab followed by the full path, so only this file's line matches. The
    // address is the text before the tab.
    if (line.ends_with("\t" + file.string())) address = line.substr(0, line.find('\t'));
  }
  ASSERT_FALSE(address.empty()) << "the desktop does not list " << file;
  run_in_session("gio trash --restore '" + address + "'");
  std::ifstream restored(file);
  std::stringstream content;
  content << restored.rdbuf();
  EXPECT_EQ(content.str(), "curriculum");
  // A restore removes the item's info file as well as bringing back the data.
  EXPECT_FALSE(fs::exists(trash_dir() / "info" / "Report 100%.txt.trashinfo"));
  // Only the listed item is restored; the accented file stays in the trash.
  EXPECT_FALSE(fs::exists(accented));
}

TEST(Harness, PathsAndIdsHoldingANulAreRefused) {
  TempTree tree;
  tree.file("f.txt", "x");
  // The path is cut by a NUL followed by "/etc", so anything that stops reading at the NUL would
  // see a different path.
  const std::string cut = tree.root().string() + std::string(1, '\0') + "/etc";
  Harness harness;
  harness.request({{"pick", cut}});
  const Json picked = harness.command("choose_folder");
  // The real root is chosen after the NUL pick, so the scan below is refused because of its NUL,
  // not because no folder was chosen.
  harness.choose(tree.root());
  const Json scanned = harness.command("scan_folder", {{"root", cut}});
  // The error repeats the full string, including the NUL and the text after it.
  EXPECT_EQ(picked["error"], "Unable to inspect '" + cut + "': Invalid argument (os error 22)");
  EXPECT_EQ(scanned["error"], "Unable to inspect '" + cut + "': Invalid argument (os error 22)");

  const Json scan = harness.command("scan_folder", {{"root", tree.root().string()}});
  const std::string id = scan["value"]["files"][0]["id"];
  // An id with a NUL added does not match the real id, so nothing is trashed.
  const Json trashed = harness.command("trash_files", {{"ids", {id + std::string(1, '\0')}}});
  EXPECT_EQ(trashed["value"]["failed"][0]["message"],
            "This item is not part of the active scan; scan the folder again");
  EXPECT_TRUE(fs::exists(tree.root() / "f.txt"));
}

TEST(Harness, ArgumentsAndLimitsReachThePage) {
  TempTree tree;
  Harness harness;
  // With no scan, an empty list reports the missing scan. 1001 ids report the limit instead, so
  // the size limit is checked before the scan.
  EXPECT_EQ(harness.command("trash_files", {{"ids", Json::array()}}),
            (Json{{"ok", false}, {"error", "There is no active completed scan"}}));
  EXPECT_EQ(harness.command("trash_files", {{"ids", std::vector<std::string>(1001, "x")}}),
            (Json{{"ok", false}, {"error", "A single trash request is limited to 1000 files"}}));
  // Picking a folder that does not exist fails at choose_folder with the OS "no such file" error.
  harness.request({{"pick", (tree.root() / "missing").string()}});
  const Json missing = harness.command("choose_folder");
  EXPECT_EQ(missing["error"],
            "Unable to inspect '" + (tree.root() / "missing").string() + "': No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quillmere::testing

/*
 * Tests the path helpers used for folder approval, validate_root_folder, and choose_folder with
 * ensure_approved_root. Paths compare component by component and are shown as UTF-8 with U+FFFD
 * for bytes that are not text. validate_root_folder returns the canonical folder path, or a
 * message for each kind of refusal. choose_folder takes an answer from the scripted picker,
 * validates it, replaces the approved roots with it and resets the scan manifest;
 * ensure_approved_root checks later requests against those roots. Cancelled or failed picks leave
 * the state unchanged, and a poisoned lock gives its own message.
 */
#include "local/folder_approval.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/os_error.h"
#include "local_test_support.h"
#include "scripted_services.h"

namespace quillmere::local {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

TEST(PathText, ComponentEqualityAndContainment) {
  struct Case {
    const char* name;
    fs::path a;
    fs::path b;
    bool same;
    bool a_inside_b;
  };
  // Separators that are doubled or at the end are ignored, letter case is not, and a shared name
  // prefix such as /data/xy against /data/x is not containment.
  const Case cases[] = {
      {"identical", "/data/x", "/data/x", true, false},
      {"trailing separator", "/data/x/", "/data/x", true, false},
      {"doubled separator", "/data//x", "/data/x", true, false},
      {"case differs", "/data/X", "/data/x", false, false},
      {"child", "/data/x/y", "/data/x", false, true},
      {"deep child", "/data/x/y/z", "/data/x", false, true},
      {"name prefix is not containment", "/data/xy", "/data/x", false, false},
      {"parent", "/data", "/data/x", false, false},
      {"volume root contains", "/etc", "/", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_path(c.a, c.b), c.same);
    EXPECT_EQ(is_strictly_inside(c.a, c.b), c.a_inside_b);
  }
  // The byte 0xFF is not UTF-8, so path_to_string writes U+FFFD in its place.
  EXPECT_EQ(path_to_string(fs::path("/a/\xff"
                                    "b")),
            "/a/\xEF\xBF\xBD"
            "b");
}

TEST(ValidateRootFolder, AcceptsFoldersAndRefusesEverythingElseWithItsMessage) {
  TempTree tree;
  const fs::path folder = tree.dir("Fotos Überall");
  tree.file("plain.txt", "x");
  fs::create_directory_symlink(folder, tree.root() / "link");
  const fs::path below_link = tree.root() / "link-parent";
  // link-parent is a link to the root, so a path through it reaches the folder via a link in a
  // parent component. That is accepted and gives the target's path, while a link as the last
  // component is refused.
  fs::create_directory_symlink(tree.root(), below_link);
  const std::string root = tree.root().string();

  struct Case {
    const char* name;
    fs::path input;
    std::string expected;  // canonical path, or the message
    bool ok;
  };
  // For accepted cases, expected is the canonical path: the trailing separator is dropped and
  // "x/.." is resolved.
  const Case cases[] = {
      {"relative", "relative/folder", "The folder path must be absolute", false},
      {"missing", tree.root() / "missing", "Unable to inspect '" + root + "/missing': " + core::os_error_text(ENOENT),
       false},
      {"symbolic link", tree.root() / "link", "Symbolic links and reparse points cannot be approved as roots", false},
      {"regular file", tree.root() / "plain.txt", "'" + root + "/plain.txt' is not a folder", false},
      {"non-ASCII folder", folder, folder.string(), true},
      {"trailing separator", folder.string() + "/", folder.string(), true},
      {"through a parent step", tree.root() / "Fotos Überall" / ".." / "Fotos Überall", folder.string(), true},
      {"folder below a link names the target", below_link / "Fotos Überall", folder.string(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = validate_root_folder(c.input);
    // On a mismatch this prints whichever side the result holds.
    ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? result->string() : result.error());
    EXPECT_EQ(c.ok ? result->string() : result.error(), c.expected);
  }
}

TEST(ValidateRootFolder, RefusesAFolderWhosePathIsNotUtf8) {
  TempTree tree;
  // Linux allows the byte 0xFF in a name, but such a path is not UTF-8 and is refused.
  const fs::path odd = tree.dir(
      "bad\xff"
      "name");
  auto result = validate_root_folder(odd);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "The selected folder path cannot be represented safely");
  // Messages show a path with U+FFFD where its bytes are not text.
  auto missing = validate_root_folder(odd / "gone");
  EXPECT_EQ(missing.error(), "Unable to inspect '" + tree.root().string() +
                                 "/bad\xEF\xBF\xBDname/gone': " + core::os_error_text(ENOENT));
}

// Each test gets a fresh AppState with a new manifest, a scripted picker and its own temporary
// tree.
class ChooseFolder : public ::testing::Test {
 protected:
  AppState state{new_scan_manifest()};
  testing::ScriptedFolderPicker picker;
  TempTree tree;

  std::uint64_t generation() {
    // with runs the lambda under the state's lock and returns a Result, which is unwrapped
    // directly here.
    return *state.scan_manifest->with([](ScanManifest& m) { return m.generation; });
  }
  std::vector<fs::path> approved() {
    return *state.approved_roots.with([](ApprovedRoots& r) { return r.paths; });
  }
};

TEST_F(ChooseFolder, ApprovesOnlyTheLastChoiceAndResetsTheManifestEachTime) {
  const fs::path first = tree.dir("first");
  const fs::path second = tree.dir("second");
  picker.queue(first);
  // choose_folder returns a Result holding an optional path text; the double dereference unwraps
  // both.
  EXPECT_EQ(**choose_folder(state, picker), first.string());
  picker.queue(fs::path(second.string() + "/"));
  EXPECT_EQ(**choose_folder(state, picker), second.string());
  EXPECT_EQ(approved(), std::vector<fs::path>{second});
  // Each successful choice resets the manifest once, so two choices give generation 2.
  EXPECT_EQ(generation(), 2U);
  // The second choice replaced the first, so only second passes ensure_approved_root.
  EXPECT_TRUE(ensure_approved_root(second, state).ok());
  EXPECT_EQ(ensure_approved_root(first, state).error(),
            "This folder was not selected with the Quillmere folder picker");
}

TEST_F(ChooseFolder, CancelOrFailureChangesNothing) {
  const fs::path folder = tree.dir("kept");
  picker.queue(folder);
  ASSERT_TRUE(choose_folder(state, picker).ok());
  // Puts one entry into the manifest, so a reset by any later call would show up in the entry
  // count.
  ASSERT_TRUE(state.scan_manifest
                  ->with([&](ScanManifest& m) {
                    m.root = folder;
                    m.entries.insert_or_assign("id", ManifestEntry{folder / "f", std::nullopt, 1, {}});
                  })
                  .ok());

  // nullopt is a cancel: the call succeeds but returns no folder.
  picker.queue(std::nullopt);
  auto cancelled = choose_folder(state, picker);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->has_value());

  // A path that does not exist fails validation.
  picker.queue(tree.root() / "missing");
  EXPECT_FALSE(choose_folder(state, picker).ok());

  // A picker failure is passed on with a prefix naming the location as not local.
  picker.queue_failure("sftp://server/share/ has no local path");
  EXPECT_EQ(choose_folder(state, picker).error(),
            "The selected location is not a local folder: sftp://server/share/ has no local path");

  // After a cancel, a failed validation and a picker failure, the roots, the generation and the
  // entry still match the first choice.
  EXPECT_EQ(approved(), std::vector<fs::path>{folder});
  EXPECT_EQ(generation(), 1U);
  EXPECT_EQ(*state.scan_manifest->with([](ScanManifest& m) { return m.entries.size(); }), 1U);
}

TEST_F(ChooseFolder, PoisonedLocksGiveTheirMessages) {
  const fs::path folder = tree.dir("f");
  // The exception propagates out of with, and the name of this test says the lock is now poisoned.
  EXPECT_THROW(state.scan_manifest->with([](ScanManifest&) { throw std::runtime_error("interrupted"); }),
               std::runtime_error);
  picker.queue(folder);
  EXPECT_EQ(choose_folder(state, picker).error(), "The scan-manifest state is unavailable");
  EXPECT_EQ(approved(), std::vector<fs::path>{folder});  // the roots were replaced before the manifest step

  EXPECT_THROW(state.approved_roots.with([](ApprovedRoots&) { throw std::runtime_error("interrupted"); }),
               std::runtime_error);
  picker.queue(folder);
  // With the roots lock poisoned, both choosing and checking a folder report the same message.
  EXPECT_EQ(choose_folder(state, picker).error(), "The approved-folder state is unavailable");
  EXPECT_EQ(ensure_approved_root(folder, state).error(), "The approved-folder state is unavailable");
}

}  // namespace
}  // namespace quillmere::local

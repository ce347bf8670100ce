/*
 * Tests GtkFolderPicker with a worker thread blocked in pick_folder while the test thread runs the
 * GTK main loop through pump_until, finds the dialog and answers it. Accepting returns the chosen
 * folder and cancelling returns an empty optional. shut_down releases a waiting pick as cancelled
 * and makes later picks answer cancelled too. local_path_of is checked separately on GFile
 * locations.
 */
#include "platform/folder_picker_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "main_loop.h"

namespace quillmere::platform {
namespace {

using testing::pump_until;

// Pumps the main loop until a visible file chooser dialog is among the top-level windows; found
// stays null if pump_until gives up, and the last visible one wins.
GtkWidget* open_chooser() {
  GtkWidget* found = nullptr;
  pump_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        found = GTK_WIDGET(w->data);
      }
    }
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

TEST(GtkFolderPicker, AsksOnTheMainThreadWhileTheWorkerWaits) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // The canonical form lets the comparison with the dialog's file name match even when the working
  // directory goes through a symlink.
  const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::current_path());
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkFolderPicker picker;
  picker.set_parent(GTK_WINDOW(parent));

  struct Case {
    const char* name;
    int response;
    bool expect_folder;
  };
  const Case cases[] = {{"accepted", GTK_RESPONSE_ACCEPT, true}, {"cancelled", GTK_RESPONSE_CANCEL, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts failed so that a pick which never assigns the answer fails the ok check.
    core::Result<std::optional<std::filesystem::path>> answer = core::fail("unanswered");
    std::atomic<bool> done = false;
    std::thread worker([&] {
      answer = picker.pick_folder();
      done = true;
    });
    GtkWidget* dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    // The worker is still blocked while the dialog is open.
    EXPECT_FALSE(done);
    // GTK's defaults but for the owner window: no title of its own, not modal.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent));
    if (c.expect_folder) {
      // Selecting a folder in the dialog loads its parent first.
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), folder.c_str());
      // Pumps until the chooser reports the folder as selected, so the accept below carries it.
      ASSERT_TRUE(pump_until([&] {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        const bool selected = chosen != nullptr && folder == chosen;
        g_free(chosen);
        return selected;
      }));
    }
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    // The response is handled on the main loop, so the loop has to keep running until the worker
    // wakes.
    EXPECT_TRUE(pump_until([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(answer.ok()) << answer.error();
    if (c.expect_folder) {
      ASSERT_TRUE(answer->has_value());
      EXPECT_EQ(**answer, folder);
    } else {
      EXPECT_FALSE(answer->has_value());
    }
  }
  gtk_widget_destroy(parent);
}

TEST(GtkFolderPicker, TakesTheLocalPathOfTheChosenLocation) {
  struct Case {
    const char* uri;
    const char* path_or_error;
    bool local;
  };
  // An unknown scheme stands for a network location that has no local path, without asking
  // whichever virtual file systems this machine has.
  const Case cases[] = {
      {"file:///home/user/My%20Folder", "/home/user/My Folder", true},
      {"file:///srv/caf%C3%A9", "/srv/caf\xC3\xA9", true},
      {"x-unmounted://server/share", "x-unmounted://server/share has no local path", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // Only GIO is used here, so this test runs without a display.
    GFile* location = g_file_new_for_uri(c.uri);
    auto path = GtkFolderPicker::local_path_of(location);
    g_object_unref(location);
    if (c.local) {
      ASSERT_TRUE(path.ok()) << path.error();
      EXPECT_EQ(path->native(), c.path_or_error);
    } else {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error(), c.path_or_error);
    }
  }
}

TEST(GtkFolderPicker, ShutDownAnswersAWaitingPickAsCancelled) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkFolderPicker picker;
  core::Result<std::optional<std::filesystem::path>> answer = core::fail("unanswered");
  std::thread worker([&] { answer = picker.pick_folder(); });
  GtkWidget* dialog = open_chooser();
  ASSERT_NE(dialog, nullptr);
  // Without this the worker would stay blocked and join would never return.
  picker.shut_down();
  worker.join();
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer->has_value());
  // After shut_down a pick answers cancelled at once.
  auto later = picker.pick_folder();
  ASSERT_TRUE(later.ok());
  EXPECT_FALSE(later->has_value());
  // The dialog still answers later; nobody waits for it any more.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // Drains pending events so the late response is processed before the test ends.
  EXPECT_TRUE(pump_until([] { return g_main_context_pending(nullptr) == FALSE; }));
}

}  // namespace
}  // namespace quillmere::platform

// The desktop host's real window, driven from inside its own main loop: what reaches the window
// from outside (a dropped file, navigations) and who may use the bridge. Needs an X display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib's macros (None, Status, ...) must come after the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "host/desktop_host.h"
#include "main_loop.h"

namespace quillmere::host {
namespace {

using testing::pump_until;

// State shared by the signal handlers, the emission hooks and the checks below. All of them run on
// the GTK main thread inside the host's loop, so nothing here is locked.
struct Window {
  WebKitWebView* view = nullptr;
  // The framed-call script in the test body builds its fetch address to /ipc/echo from this
  // origin.
  std::string origin{config::kAppOrigin};
  // Set on the first finished load and never cleared, so wait_for_page also asks WebKit whether a
  // load is still running.
  bool loaded = false;
  std::vector<std::string> loads;       // every address the main frame started, committed or finished
  std::vector<std::string> dispatched;  // every command the host handed to the back end
  int drag_motions = 0;                 // drag-motion signals the web view received
  std::vector<std::string> decided;     // every address a navigation policy was asked for
};

// Global because the captureless callbacks and emission hooks have no user data pointing here and
// must reach it directly.
Window window;

// The answer of `view`'s page to an async function body, as text (the body returns a string).
std::string page_answer(WebKitWebView* view, const std::string& body) {
  // The finish callback fills this frame's Out while pump_until below turns the main loop.
  struct Out {
    bool done = false;
    std::string text;
  } out;
  // The body runs as the body of an async function, so page scripts may await and return. The four
  // nulls are: no argument dictionary, the page's own world (so globals the page set, such as
  // __marker, are visible), no source URI and no cancellable.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A null value means the script threw or its promise rejected. The error text becomes the
        // answer, so a failing EXPECT_EQ prints the script error instead of crashing.
        if (value == nullptr) {
          answer->text = std::string("script failed: ") + error->message;
          g_error_free(error);
        } else {
          // Both the string and the JSCValue belong to this callback, so they are released here
          // once the text has been copied.
          char* text = jsc_value_to_string(value);
          answer->text = text;
          g_free(text);
          g_object_unref(value);
        }
        answer->done = true;
      },
      &out);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_TRUE(pump_until([&] { return out.done; }));
  return out.text;
}

std::string page_answer(const std::string& body) { return page_answer(window.view, body); }

void wait_for_page() {
  // Both conditions are needed: loaded stays true after the first load, and is_loading catches a
  // later load that is still under way.
  ASSERT_TRUE(pump_until([] { return window.loaded && !webkit_web_view_is_loading(window.view); }));
  EXPECT_EQ(page_answer("return String(document.readyState !== 'loading');"), "true");
}

// Drags a file from a window of this process onto the web view with real X input.
void drop_a_file_from_outside(const std::filesystem::path& file) {
  // XTest works on the raw Xlib display. The test body has already made sure GDK is using X11.
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // GTEST_SKIP only returns from this helper, so the caller has to check IsSkipped itself.
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) GTEST_SKIP() << "no XTest";

  // Records each stage of the drag as the source sees it. data_asked turns true only if some drop
  // target asks for the file's URI.
  struct Source {
    bool pressed = false;
    bool began = false;
    bool ended = false;
    bool data_asked = false;
    std::string uri;
  } source;
  // The URI is copied into source.uri, so give_data can hand out a char* that stays valid for the
  // whole drag.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  source.uri = uri;
  g_free(uri);

  // A popup window is not placed by the window manager, so gtk_window_move puts it exactly 10 px
  // inside the web view's corner.
  GtkWidget* source_window = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWidget* box = gtk_event_box_new();
  gtk_widget_set_size_request(box, 80, 80);
  gtk_container_add(GTK_CONTAINER(source_window), box);
  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // Pressing button 1 on the box and moving starts a copy drag that offers only text/uri-list.
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  // Returning FALSE lets the press propagate, so GTK's drag-source handling still sees it.
  g_signal_connect(box, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Source*>(data)->pressed = true;
                     return FALSE;
                   }),
                   &source);
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer data) {
                     static_cast<Source*>(data)->began = true;
                   }),
                   &source);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer data) {
                     static_cast<Source*>(data)->ended = true;
                   }),
                   &source);
  // GTK emits drag-data-get only when a drop target requests the data, so this handler running
  // means something accepted the file.
  auto give_data = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
    auto* asked = static_cast<Source*>(data);
    asked->data_asked = true;
    gchar* uris[] = {asked->uri.data(), nullptr};
    gtk_selection_data_set_uris(selection, uris);
  };
  g_signal_connect(box, "drag-data-get", G_CALLBACK(give_data), &source);

  int view_x = 0;
  int view_y = 0;
  // These are root-window coordinates; both the source window's placement and the drop point are
  // derived from them.
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window.view)), &view_x, &view_y);
  gtk_window_move(GTK_WINDOW(source_window), view_x + 10, view_y + 10);
  gtk_widget_show_all(source_window);
  // XTest events go to whatever lies under the pointer, so the box must be mapped before the
  // press. Its origin is read only after that.
  ASSERT_TRUE(pump_until([&] {
    GdkWindow* gdk = gtk_widget_get_window(box);
    return gdk != nullptr && gdk_window_is_viewable(gdk);
  }));
  int box_x = 0;
  int box_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(box), &box_x, &box_y);
  // The box is 80 by 80, so +40 on each axis is its centre.
  const int start_x = box_x + 40;
  const int start_y = box_y + 40;
  const int target_x = view_x + 300;
  const int target_y = view_y + 300;
  // Moves the real pointer (screen -1 means the current screen), flushes, then drains every
  // pending event so GTK handles each step before the next one.
  auto move_to = [&](int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  };

  move_to(start_x, start_y);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  ASSERT_TRUE(pump_until([&] { return source.pressed; }));
  // The pointer goes in 26 equal steps; for example, step 13 lands at start + (target - start) *
  // 13 / 26, halfway. Once s is capped at 26 the pointer stays on the target while the loop waits
  // for drag-begin, giving up at step 200.
  for (int step = 1; step <= 26 || !source.began; ++step) {
    ASSERT_LT(step, 200) << "the drag did not start";
    const int s = std::min(step, 26);
    move_to(start_x + (target_x - start_x) * s / 26, start_y + (target_y - start_y) * s / 26);
  }
  // The pointer is kept on the target until the view itself reports drag-motion, so the release
  // drops onto the view rather than before GTK has found it as the destination.
  ASSERT_TRUE(pump_until([&] {
    move_to(target_x, target_y);
    return window.drag_motions > 0;
  }));
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  // drag-end fires whether or not the drop was accepted. Only data_asked shows whether the view
  // took the file.
  EXPECT_TRUE(pump_until([&] { return source.ended; }));
  EXPECT_FALSE(source.data_asked) << "the web view took the dropped file";
  gtk_widget_destroy(source_window);
}

void check_drop_is_ignored() {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "quillmere-dropped-note.txt";
  std::ofstream(file) << "a note from another program\n";
  // The listeners sit in the capture phase on the document, so any drag event that reaches the
  // page's DOM is recorded. The marker shows whether the document was replaced.
  page_answer(
      "window.__marker = 'still here'; window.__dragEvents = [];"
      "for (const type of ['dragenter', 'dragover', 'drop'])"
      "  document.addEventListener(type, () => window.__dragEvents.push(type), true);"
      "return '';");
  drop_a_file_from_outside(file);
  std::filesystem::remove(file);
  // With no XTest, no drag happened and there is nothing to compare.
  if (::testing::Test::IsSkipped()) return;
  // The page is still the same document and never saw the drag.
  EXPECT_EQ(page_answer("return window.__marker + ' ' + JSON.stringify(window.__dragEvents);"), "still here []");
}

// A navigation of the main frame to a file, as WebKit's own drop handling would start it.
void check_navigation_elsewhere_is_refused() {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "quillmere-navigation-target.txt";
  std::ofstream(file) << "not the application\n";
  gchar* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  // The address of the current page, compared with the view's address after the attempt.
  const std::string page = webkit_web_view_get_uri(window.view);
  // Cleared so that the load and policy records hold only this attempt.
  window.loads.clear();
  window.decided.clear();
  // Started through the API, so the navigation goes through decide-policy just as a drop-started
  // one would.
  webkit_web_view_load_uri(window.view, file_uri);
  // The wait ends once exactly one policy decision for the file URI has been seen and loading has
  // stopped. Decisions made for other views or addresses are not counted.
  ASSERT_TRUE(pump_until([&] {
    return std::count(window.decided.begin(), window.decided.end(), file_uri) == 1 &&
           !webkit_web_view_is_loading(window.view);
  }));
  EXPECT_EQ(webkit_web_view_get_uri(window.view), page);
  // Not one load-changed event means the navigation was refused at the policy step, not started
  // and then undone.
  EXPECT_EQ(window.loads, std::vector<std::string>{});
  EXPECT_EQ(page_answer("return window.__marker;"), "still here");
  g_free(file_uri);
  std::filesystem::remove(file);
}

void check_bridge_calls() {
  // Cleared so the echo count at the end covers only this check.
  window.dispatched.clear();
  // A result reaches the page whole, non-ASCII text included; a failure arrives as its text; a
  // reply key the host never gave out is refused.
  EXPECT_EQ(page_answer("const value = await window.__QUILLMERE_BRIDGE__.invoke('echo', { text: 'Café ✓ 📁' });"
                        "return value.text;"),
            "Café ✓ 📁");
  // The route's not-found function supplies the message, and the page receives it as a plain
  // string rather than an Error.
  EXPECT_EQ(page_answer("try { await window.__QUILLMERE_BRIDGE__.invoke('missing', {}); return 'resolved'; }"
                        "catch (error) { return typeof error + ': ' + error; }"),
            "string: Command missing not found");
  EXPECT_EQ(page_answer("try { await window.webkit.messageHandlers.quillmereReply.postMessage('0123');"
                        "  return 'answered'; } catch (error) { return 'refused'; }"),
            "refused");

  // A document of another origin inside the window reaches no command: here an application page in a
  // sandboxed frame, whose origin is opaque, calling through the script the test added to frames.
  EXPECT_EQ(page_answer("const frame = document.createElement('iframe');"
                        "frame.sandbox = 'allow-scripts';"
                        "frame.src = '/index.html?framed';"
                        "const settled = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data)));"
                        "document.body.append(frame);"
                        "const result = await settled; frame.remove(); return result;"),
            "framed call settled");
  // The only echo dispatch is the first invoke. The framed frame's POST to /ipc/echo comes from an
  // opaque origin and never reaches the route, although the frame still reports that the call
  // settled.
  EXPECT_EQ(std::count(window.dispatched.begin(), window.dispatched.end(), "echo"), 1);
}

// Checks that the host's injected scripts add the bridge only to pages of the application's
// origin.
void check_bridge_stays_out_of_other_pages() {
  // A second view of the same content manager: what the host injects into any page it shows.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.view);
  // A new WebKitWebView reference is floating; ref_sink takes ownership, so the unref at the end
  // destroys the view.
  auto* other = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_ref_sink(other);
  bool finished = false;
  g_signal_connect(other, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &finished);
  // The HTML is given inline; the base address only sets the document's origin to one other than
  // the application's.
  webkit_web_view_load_html(other, "<p>remote</p>", "https://example.invalid/page");
  ASSERT_TRUE(pump_until([&] { return finished; }));
  EXPECT_EQ(page_answer(other, "return typeof window.__QUILLMERE_BRIDGE__;"), "undefined");
  // The same probe on the application's view answers "object", which shows that the "undefined"
  // above is a real absence and not a failed probe.
  EXPECT_EQ(page_answer("return typeof window.__QUILLMERE_BRIDGE__;"), "object");
  g_object_unref(other);
}

// Emission hook for decide-policy on every web view, the second view included. values[1] is the
// decision argument; returning TRUE keeps the hook installed.
gboolean note_decision(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
  if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    window.decided.push_back(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  }
  return TRUE;
}

// drag-motion is a GtkWidget signal, so the hook sees every widget's emissions; values[0] is the
// emitting instance, and only the application's view is counted.
gboolean count_drag_motion(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  if (g_value_get_object(&values[0]) == window.view) ++window.drag_motions;
  return TRUE;
}

TEST(DesktopWindow, KeepsTheApplicationAndItsBridgeToItself) {
  // gtk_init_check returns false when no display can be opened, so the test is skipped rather than
  // failed.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X display";
  auto context = config::build_app_context(config::embedded_assets());
  // The first function returns false for any name except echo, so the host builds the error text
  // with the second one. echo replies with its argument text unchanged, so value.text comes back
  // as sent.
  CommandRoute route{
      [](std::string name, std::string args, Reply reply) {
        window.dispatched.push_back(name);
        if (name != "echo") return false;
        reply(std::move(args));
        return true;
      },
      [](std::string_view name) { return "Command " + std::string(name) + " not found"; },
  };
  HostOptions options;
  // The probes are installed on the host's own view through on_web_view.
  options.on_web_view = [](WebKitWebView* view) {
    window.view = view;
    // In the top frame this does nothing. In any subframe it POSTs to the echo endpoint and,
    // whether that succeeds or fails, tells the parent it settled, which is the message
    // check_bridge_calls waits for.
    const std::string framed_call = "if (window !== window.top) fetch('" + window.origin +
                                    "/ipc/echo', { method: 'POST', body: '{}' }).then(() => {}, () => {})"
                                    ".then(() => parent.postMessage('framed call settled', '*'));";
    // Injecting into all frames is what puts this script into the sandboxed iframe. The null allow
    // and block lists apply it to every address.
    WebKitUserScript* script = webkit_user_script_new(framed_call.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    // The content manager holds its own reference to the script, so the test's reference is
    // dropped.
    webkit_user_script_unref(script);
    // Records the view's address at every load event and marks the first finished load.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer) {
                       window.loads.push_back(webkit_web_view_get_uri(loading));
                       if (event == WEBKIT_LOAD_FINISHED) window.loaded = true;
                     }),
                     nullptr);
    // Emission hooks are added per signal, not per view, so they also see the second view made in
    // check_bridge_stays_out_of_other_pages.
    g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, note_decision, nullptr,
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("drag-motion", GTK_TYPE_WIDGET), 0, count_drag_motion, nullptr, nullptr);
    // The checks run from an idle callback, so they execute inside the host's running main loop.
    // The order matters: check_drop_is_ignored sets the __marker that the navigation check reads
    // last. quit_desktop_host then lets run_desktop_host return.
    g_idle_add(
        [](gpointer) -> gboolean {
          wait_for_page();
          check_drop_is_ignored();
          check_bridge_calls();
          check_bridge_stays_out_of_other_pages();
          check_navigation_elsewhere_is_refused();
          quit_desktop_host();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  };
  // run_desktop_host blocks until quit_desktop_host is called from the idle callback.
  auto ran = run_desktop_host(context, std::move(route), nullptr, options);
  ASSERT_TRUE(ran.ok()) << ran.error();
}

}  // namespace
}  // namespace quillmere::host

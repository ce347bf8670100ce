/*
 * Runs the application's single GTK window around a WebKit web view served over the app's own URI
 * scheme. on_scheme_request sends each POST under /ipc/ to handle_call and every other request to
 * serve_asset. Built-ins are answered on the spot after the permission check. Other commands from
 * local pages go to the CommandRoute, with a Reply that posts the result back to the main thread.
 * answer keeps a success under a random key, sent as the body, which the injected bridge script
 * redeems through the reply message handler. All callbacks find the Host through current_host().
 */
#include "host/desktop_host.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/builtin_commands.h"
#include "platform/folder_picker_gtk.h"
#include "platform/random.h"

namespace quillmere::host {
namespace {

constexpr std::string_view kBridgePath = "/ipc/";
constexpr std::string_view kBuiltinPrefix = "plugin:";
// The page collects a command's result through this script message handler, with the reply key
// that answered its call: one copy across to the page instead of the scheme's small read blocks.
constexpr std::string_view kReplyHandler = "quillmereReply";

// Everything the scheme handler and the replies need. Lives until the process ends; replies
// hold it weakly so a late reply after the window closed is dropped.
struct Host {
  // Both pointers are non-owning and point into the AppContext given to run_desktop_host, so that
  // context must outlive the main loop.
  const config::AppContext* context = nullptr;
  const config::WindowConfig* window_config = nullptr;
  CommandRoute route;
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  std::string origin;  // "quillmere://localhost"
  // Call ids start at 1 and only grow, so a reply for a finished id finds nothing in pending.
  std::uint64_t next_call = 1;
  // Each entry holds a reference taken in handle_call and released in on_reply_main_thread once
  // the request is answered.
  std::unordered_map<std::uint64_t, WebKitURISchemeRequest*> pending;  // owned references
  // An entry is removed when the page redeems it, and all entries are cleared when a new page
  // starts loading.
  std::unordered_map<std::string, std::string> replies;                // reply key -> result JSON
  std::function<void(const std::string&)> on_lost_display;
};

// A single process-wide slot: the scheme and signal callbacks are connected with null user data
// and read the host from here.
std::shared_ptr<Host>& current_host() {
  static std::shared_ptr<Host> host;
  return host;
}

GInputStream* stream_of(std::string&& bytes) {
  // The bytes move to the heap, and the GBytes frees them through the lambda when its last
  // reference goes, so the stream serves them without another copy.
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  // The stream holds its own reference to data, so this one is dropped at once.
  g_bytes_unref(data);
  return stream;
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string&& body,
            const std::string* policy = nullptr) {
  const auto length = static_cast<gint64>(body.size());
  GInputStream* stream = stream_of(std::move(body));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  // Every answer, asset or command reply, is marked no-store so none is cached.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

std::string new_reply_key() {
  // Sixteen random bytes become 32 lowercase hex characters, high nibble first, so the byte 0x3a
  // writes "3a".
  std::uint8_t bytes[16];
  platform::fill_random(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const std::uint8_t b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0xf];
  }
  return key;
}

// A result is kept under a fresh random key, which only the calling page learns; the page then
// takes the result through kReplyHandler. A failure's text is the answer itself.
void answer(Host& host, WebKitURISchemeRequest* request, core::Result<std::string> result) {
  // A success answers 200 with the key as body, which the bridge script treats as response.ok. A
  // failure answers 400 with its message, which the script throws as a string.
  if (result) {
    std::string key = new_reply_key();
    host.replies.insert_or_assign(key, std::move(*result));
    finish(request, 200, "text/plain; charset=utf-8", std::move(key));
  } else {
    std::string message = result.error();
    finish(request, 400, "text/plain; charset=utf-8", std::move(message));
  }
}

// True for the application's origin itself and every address under it.
bool is_app_address(const Host& host, std::string_view uri) {
  // The origin must be followed by nothing or by '/'. A longer host name that merely starts with
  // the origin text does not match.
  if (!uri.starts_with(host.origin)) return false;
  return uri.size() == host.origin.size() || uri[host.origin.size()] == '/';
}

// True when the request comes from a document of the application's own origin in the window's
// web view, whatever page the window shows. WebKit names the requesting document in the Origin
// header or, for its own scheme's same-origin requests, only in the Referer header; a page cannot
// set either itself.
bool from_local_page(const Host& host, WebKitURISchemeRequest* request) {
  // A request from any other web view never counts as local.
  if (webkit_uri_scheme_request_get_web_view(request) != host.web_view) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return false;
  // When an Origin header is present it alone decides and must equal the origin exactly. Referer
  // is read only when there is no Origin header.
  if (const char* origin = soup_message_headers_get_one(headers, "Origin")) return host.origin == origin;
  const char* referrer = soup_message_headers_get_one(headers, "Referer");
  return referrer != nullptr && is_app_address(host, referrer);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  // The body is read in 16 KiB blocks until end of stream. A read error ends the loop early,
  // keeping what was read so far.
  char block[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, block, sizeof block, nullptr, nullptr);
    if (n <= 0) break;
    body.append(block, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

WindowSnapshot snapshot_window(const Host& host) {
  WindowSnapshot s;
  GtkWindow* window = host.window;
  GtkWidget* widget = GTK_WIDGET(window);
  // GTK reports logical units and an integer scale, so each size and position below is multiplied
  // by it. An 800-wide allocation at scale 2 reports 1600.
  const int scale = gtk_widget_get_scale_factor(widget);
  s.scale_factor = scale;
  if (const char* title = gtk_window_get_title(window)) s.title = title;
  s.inner_width = gtk_widget_get_allocated_width(GTK_WIDGET(host.web_view)) * scale;
  s.inner_height = gtk_widget_get_allocated_height(GTK_WIDGET(host.web_view)) * scale;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  s.outer_x = x * scale;
  s.outer_y = y * scale;
  // Until the window has a GdkWindow, the outer values fall back to the inner size and
  // gtk_window_get_position.
  s.outer_width = s.inner_width;
  s.outer_height = s.inner_height;
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
    GdkRectangle frame{};
    // The frame extents include the window manager's decorations, so the outer size can exceed the
    // inner one.
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_x = frame.x * scale;
    s.outer_y = frame.y * scale;
    s.outer_width = frame.width * scale;
    s.outer_height = frame.height * scale;
    const GdkWindowState state = gdk_window_get_state(gdk);
    s.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  if (GdkWindow* view = gtk_widget_get_window(GTK_WIDGET(host.web_view))) {
    // The web view's origin is given in root-window coordinates, which makes it the inner position
    // on screen.
    gdk_window_get_origin(view, &x, &y);
    s.inner_x = x * scale;
    s.inner_y = y * scale;
  }
  s.maximized = gtk_window_is_maximized(window) != FALSE;
  s.visible = gtk_widget_get_visible(widget) != FALSE;
  s.focused = gtk_window_is_active(window) != FALSE;
  s.decorated = gtk_window_get_decorated(window) != FALSE;
  s.resizable = gtk_window_get_resizable(window) != FALSE;
  // GTK has no separate maximizable flag, so it follows resizable. Minimizable is always reported
  // as true.
  s.maximizable = s.resizable;
  s.minimizable = true;
  s.closable = gtk_window_get_deletable(window) != FALSE;
  s.enabled = gtk_widget_get_sensitive(widget) != FALSE;
  return s;
}

// A built-in command: the permission checker decides; granted ones this host knows are answered
// here, on the main thread, from the window's current state.
core::Result<std::string> run_builtin(const Host& host, std::string_view key, const std::string& args_json,
                                      bool local) {
  const auto context = local ? config::ExecutionContext::local : config::ExecutionContext::remote;
  // The permission check comes before parsing, so a refused command answers "not allowed" even
  // when its arguments are malformed. Local and remote pages differ only in the ExecutionContext
  // passed.
  if (!host.context->permissions.allows(key, host.window_config->label, context)) {
    return core::fail(not_allowed_message(key));
  }
  // An empty body counts as the object {}.
  auto args = core::parse_json_strict(args_json.empty() ? std::string_view("{}") : std::string_view(args_json));
  if (!args) return core::fail("invalid args for command `" + std::string(key) + "`: " + args.error());
  BuiltinEnvironment environment;
  environment.product_name = host.context->config.identity.product_name;
  environment.version = host.context->config.identity.version;
  environment.identifier = host.context->config.identity.identifier;
  // WebKit's runtime major, minor and micro numbers, joined by dots.
  environment.framework_version = std::to_string(webkit_get_major_version()) + "." +
                                  std::to_string(webkit_get_minor_version()) + "." +
                                  std::to_string(webkit_get_micro_version());
  // The snapshot is taken for every built-in, even path commands that ignore it. This runs on the
  // main thread, where GTK state may be read.
  environment.window = snapshot_window(host);
  auto result = answer_builtin(key, *args, environment);
  // A key that passed the permission check but has no handler here answers "not supported".
  if (!result) return core::fail(not_supported_message(key));
  return std::move(*result);
}

void on_reply_main_thread(const std::weak_ptr<Host>& weak, std::uint64_t id, core::Result<std::string> result) {
  std::shared_ptr<Host> host = weak.lock();
  // The host is gone, so the reply is dropped.
  if (!host) return;
  auto found = host->pending.find(id);
  // An id no longer pending, such as a second reply for the same call, is ignored.
  if (found == host->pending.end()) return;
  WebKitURISchemeRequest* request = found->second;
  // The entry is erased before answering, and the reference held since handle_call is released
  // only afterwards, so the request stays valid while it is finished.
  host->pending.erase(found);
  answer(*host, request, std::move(result));
  g_object_unref(request);
}

struct PostedReply {
  std::weak_ptr<Host> host;
  std::uint64_t id;
  core::Result<std::string> result;
};

Reply make_reply(const std::shared_ptr<Host>& host, std::uint64_t id) {
  std::weak_ptr<Host> weak = host;
  // The returned Reply may be called on any thread. It moves the result into a heap PostedReply
  // and hands it to the default main context.
  return [weak, id](core::Result<std::string> result) {
    auto* posted = new PostedReply{weak, id, std::move(result)};
    // g_main_context_invoke_full runs the callback at once when the calling thread owns the
    // default context, and otherwise queues it there. The destroy notify frees the PostedReply
    // either way.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* reply = static_cast<PostedReply*>(data);
          on_reply_main_thread(reply->host, reply->id, std::move(reply->result));
          return G_SOURCE_REMOVE;
        },
        posted, [](gpointer data) { delete static_cast<PostedReply*>(data); });
  };
}

void handle_call(const std::shared_ptr<Host>& host, WebKitURISchemeRequest* request, std::string_view path) {
  // The command name is the percent-decoded rest of the path after /ipc/, so "%3A" reads back as
  // ":". The result is null when the escapes cannot be decoded.
  gchar* decoded = g_uri_unescape_string(std::string(path.substr(kBridgePath.size())).c_str(), nullptr);
  if (decoded == nullptr) {
    answer(*host, request, core::fail("The command name is not valid"));
    return;
  }
  std::string name(decoded);
  g_free(decoded);
  std::string args = read_body(request);
  // Worked out before the branch: built-ins hand it to the permission checker, while other
  // commands require it outright.
  const bool local = from_local_page(*host, request);

  if (std::string_view(name).starts_with(kBuiltinPrefix)) {
    answer(*host, request, run_builtin(*host, name, args, local));
    return;
  }
  if (!local) {
    answer(*host, request, core::fail(not_allowed_message(name)));
    return;
  }
  const std::uint64_t id = host->next_call++;
  // The request is referenced so it outlives this handler until its reply arrives, possibly from
  // another thread.
  host->pending.emplace(id, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  Reply reply = make_reply(host, id);
  // An unknown command still answers through the reply path, with the route's not-found message.
  // On the main thread this runs at once and clears the pending entry.
  if (!host->route.dispatch(name, std::move(args), reply)) reply(core::fail(host->route.not_found(name)));
}

void serve_asset(const Host& host, WebKitURISchemeRequest* request, std::string_view path) {
  auto asset = config::resolve_asset(*host.context->assets, path);
  if (!asset) {
    // A missing asset fails the request with a not-found GIO error rather than an HTTP response.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string body(reinterpret_cast<const char*>(asset->body.data()), asset->body.size());
  // Only HTML assets get a Content-Security-Policy, computed from the context for that asset's
  // key.
  if (asset->is_html) {
    const std::string policy = config::page_content_security_policy(*host.context, asset->key);
    finish(request, 200, asset->mime_type, std::move(body), &policy);
  } else {
    finish(request, 200, asset->mime_type, std::move(body));
  }
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const std::shared_ptr<Host>& host = current_host();
  if (!host) return;
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path != nullptr ? raw_path : "/";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Only a POST under /ipc/ is a call. A GET to the same path goes to the asset lookup like any
  // other address.
  if (method != nullptr && std::string_view(method) == "POST" && path.starts_with(kBridgePath)) {
    handle_call(host, request, path);
  } else {
    serve_asset(*host, request, path);
  }
}

GdkPixbuf* window_icon(const config::WindowIcon& icon) {
  // The data must hold at least width × height × 4 RGBA bytes, counted in size_t, so a 32 × 32
  // icon needs 4096. A zero dimension yields no icon.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  // g_bytes_new_static does not copy, so the pixbuf reads icon.rgba in place and that buffer must
  // outlive the window's icon.
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// A WebDriver session drives the one window the host already has.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) {
  // Returning the existing view means a session never opens a second window. Without a host it
  // gets null.
  return current_host() ? current_host()->web_view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  if (current_host()) {
    webkit_application_info_set_name(info, current_host()->context->config.identity.product_name.c_str());
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), nullptr);
}

// Configured sizes are doubles. lround rounds halves away from zero, so 799.5 becomes 800.
int logical(double pixels) { return static_cast<int>(std::lround(pixels)); }

// Hands the page the result kept under the key it sends, once.
gboolean on_reply_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  const std::shared_ptr<Host>& host = current_host();
  std::string key;
  // A value that is not a string leaves an empty key, which new_reply_key never produces, so no
  // entry matches.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    key = text;
    g_free(text);
  }
  if (!host || !host->replies.contains(key)) {
    webkit_script_message_reply_return_error_message(reply, "No reply is waiting under this key");
    return TRUE;
  }
  // extract removes the entry, so each key yields its result once. kept owns the string until
  // return, which covers the static GBytes that points into it.
  const auto kept = host->replies.extract(key);
  const std::string& result = kept.mapped();
  GBytes* bytes = g_bytes_new_static(result.data(), result.size());
  JSCValue* text = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

// No frame of the window leaves the application's pages: a navigation to any other address
// (a dropped file, a link, a script) is refused, and no page opens a second window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Other decision types, such as responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const std::shared_ptr<Host>& host = current_host();
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // New-window requests are always ignored. Navigations are used only when their address lies
  // under the app's origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && host && uri != nullptr && is_app_address(*host, uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A page that starts loading has no use for results kept for the one before it.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED && current_host()) current_host()->replies.clear();
}

// Drags from outside the web view (files, text, links from other programs) are refused before the
// page sees them; drags within the page work as the page handles them.
bool from_outside(GtkWidget* view, GdkDragContext* context) { return gtk_drag_get_source_widget(context) != view; }

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(view, context)) return FALSE;
  // An action of 0 tells the source nothing can be dropped here. Returning TRUE keeps the page
  // from seeing the motion.
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(view, context)) return FALSE;
  // The drop is finished as failed, and nothing is deleted at the source.
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

int on_x_io_error(Display* display) {
  // The display name, such as ":0", is appended when Xlib knows it.
  std::string reason = "lost the connection to the display";
  if (const char* name = DisplayString(display)) reason += std::string(" ") + name;
  if (current_host() && current_host()->on_lost_display) current_host()->on_lost_display(reason);
  // Xlib ends the process once this handler returns, so the host reports the loss first. It then
  // exits with status 1 through std::_Exit, which skips atexit handlers and static destructors.
  std::_Exit(1);
}

}  // namespace

// The script's invoke POSTs the JSON arguments to the bridge endpoint. On a 2xx status it passes
// the returned key to the reply handler and parses the result text it gets back. Any failure is
// thrown as a plain string, and arguments that stringify to undefined are sent as {}. The invoke
// object is frozen, and the window property is neither writable nor configurable.
std::string bridge_script() {
  std::string origin(config::kAppOrigin);
  return R"JS((() => {
  const endpoint = ")JS" +
         origin + R"JS(/ipc/";
  const messageOf = (error) => (error instanceof Error ? error.message : String(error));
  const replies = window.webkit.messageHandlers.)JS" +
         std::string(kReplyHandler) + R"JS(;
  async function invoke(command, args) {
    let response;
    let text;
    try {
      const body = JSON.stringify(args === undefined ? {} : args);
      response = await fetch(endpoint + encodeURIComponent(String(command)), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? "{}" : body,
      });
      text = await response.text();
      if (response.ok) text = await replies.postMessage(text);
    } catch (error) {
      throw messageOf(error);
    }
    if (!response.ok) throw text;
    return JSON.parse(text);
  }
  Object.defineProperty(window, "__QUILLMERE_BRIDGE__", {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";
}

void quit_desktop_host() {
  // Callable from any thread: the quit runs on the main context and does nothing when no GTK main
  // loop is running.
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

core::Result<core::Unit> run_desktop_host(const config::AppContext& context, CommandRoute route,
                                          platform::GtkFolderPicker* picker, const HostOptions& options) {
  // Only the first window of the configuration is shown.
  if (context.config.windows.empty()) return core::fail("the configuration holds no window");
  if (!gtk_init_check(nullptr, nullptr)) return core::fail("cannot open the display");
  // The Xlib I/O error handler is installed only on an X11 display, so other backends keep their
  // defaults.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_x_io_error);
  // Classic scroll bars that keep their own space: an overlay bar hides whatever lies under it
  // (the bottom of a sideways-scrolling strip of tabs, say) and takes the clicks meant for it.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);

  auto host = std::make_shared<Host>();
  host->context = &context;
  host->window_config = &context.config.windows.front();
  host->route = std::move(route);
  host->on_lost_display = options.on_lost_display;
  host->origin = std::string(config::kAppOrigin);
  // The host is published before the scheme and signals are registered, because every callback
  // finds it only through current_host().
  current_host() = host;
  const config::WindowConfig& settings = *host->window_config;

  WebKitWebContext* web_context = webkit_web_context_get_default();
  const std::string scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Pages on the scheme count as secure, and CORS requests to the scheme are allowed.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string reply_handler(kReplyHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, reply_handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + reply_handler).c_str(),
                   G_CALLBACK(on_reply_message), nullptr);
  const std::string script = bridge_script();
  // The bridge is injected into top frames only, at document start, and only on addresses under
  // the app's origin, so invoke exists before any page script runs.
  const std::string app_pages = host->origin + "/*";
  const char* const allow_list[] = {app_pages.c_str(), nullptr};
  WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
                                   "is-controlled-by-automation", options.allow_automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(web_settings, settings.javascript_enabled ? TRUE : FALSE);
  // Developer tools stay off whatever the configuration says. JavaScript follows the window
  // settings.
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  host->web_view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);

  // Automation is opt-in: without it the context accepts no WebDriver session.
  if (options.allow_automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  host->window = GTK_WINDOW(window);
  gtk_window_set_title(host->window, settings.title.c_str());
  gtk_window_set_default_size(host->window, logical(settings.width), logical(settings.height));
  // Minimum sizes are set only when at least one is configured; the missing one defaults to 0.
  if (settings.min_width || settings.min_height) {
    GdkGeometry limits{};
    limits.min_width = logical(settings.min_width.value_or(0));
    limits.min_height = logical(settings.min_height.value_or(0));
    gtk_window_set_geometry_hints(host->window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(host->window, settings.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(host->window, settings.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(host->window, settings.closable ? TRUE : FALSE);
  if (settings.center) gtk_window_set_position(host->window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = window_icon(context.default_window_icon)) {
    gtk_window_set_icon(host->window, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window ends gtk_main, which resumes run_desktop_host after the loop.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  if (picker != nullptr) picker->set_parent(host->window);
  // The caller's hook sees the view once it is configured and before the first page loads.
  if (options.on_web_view) options.on_web_view(view);

  // The start address is the origin, a slash and the configured url, so "index.html" loads the
  // origin followed by "/index.html".
  const std::string start = host->origin + "/" + settings.url;
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(window);
  if (settings.focus) gtk_window_present(host->window);

  // Blocks here until the window is destroyed or quit_desktop_host runs.
  gtk_main();

  // The picker is shut down only after the main loop has ended.
  if (picker != nullptr) picker->shut_down();
  return core::Unit{};
}

}  // namespace quillmere::host

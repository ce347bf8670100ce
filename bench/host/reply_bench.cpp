// How long a 100,000-file scan result takes to reach the page as a decoded value, for three ways
// of carrying a reply into the web view:
//   fetch    the host's bridge: the page's POST to the application scheme, answered
//            asynchronously with the JSON text, decoded by Response.json()
//   literal  evaluate_javascript with the JSON text as a script literal
//   string   evaluate_javascript with the JSON text as a string literal, then JSON.parse
// Each is timed in the page, from the request to the decoded value. Needs a display:
//   xvfb-run -a dbus-run-session build/<preset>/bench/host/host_reply_bench [runs] [files]
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/app_context.h"
#include "core/encoding.h"
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "host/desktop_host.h"
#include "local/records.h"

namespace {

using namespace quillmere;

std::string make_scan_result(std::size_t count) {
  local::ScanResult result;
  result.root = "/home/user/Downloads";
  result.files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    local::ScanFile file;
    file.id = "3f1c6a2e-8d4b-4c1e-9a7f-" + std::to_string(100000000000 + i);
    file.name = "holiday-photo-" + std::to_string(i) + ".jpg";
    file.path = result.root + "/albums/2024/" + file.name;
    file.extension = "jpg";
    file.size_bytes = 1000 + i * 37;
    file.modified_ms = 1700000000000 + i;
    file.created_ms = 1690000000000 + i;
    file.accessed_ms = std::nullopt;
    if (i % 3 == 0) file.checksum = std::string(64, 'a');
    result.total_size_bytes += file.size_bytes;
    result.files.push_back(std::move(file));
  }
  result.scanned_directories = 120;
  result.scanned_entries = count + 120;
  return local::serialize_scan_result(result);
}

struct Bench {
  std::string json;
  std::string json_as_string;  // the JSON text as a JS string literal
  int runs = 5;
  std::size_t files = 100000;
  WebKitWebView* view = nullptr;
  int status = 1;
};

Bench bench;

const char* kDriver = R"JS(
const runs = RUNS, files = FILES;
const pending = new Map();
let next = 1;
window.__benchResolve = (id, value) => { const resolve = pending.get(id); pending.delete(id); resolve(value); };
const viaScript = (mode) => new Promise((resolve) => {
  const id = next++;
  pending.set(id, resolve);
  window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ id, mode }));
});
const results = { fetch: [], literal: [], string: [] };
for (let run = 0; run < runs; run++) {
  for (const mode of Object.keys(results)) {
    const start = performance.now();
    let value;
    if (mode === "fetch") value = await window.__QUILLMERE_BRIDGE__.invoke("scan_folder", { root: "/bench" });
    else if (mode === "literal") value = await viaScript(mode);
    else value = JSON.parse(await viaScript(mode));
    const elapsed = performance.now() - start;
    if (value.files.length !== files) throw new Error(mode + ": wrong file count " + value.files.length);
    results[mode].push(elapsed);
  }
}
return JSON.stringify(results);
)JS";

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  char* text = jsc_value_to_string(value);
  auto request = core::parse_json_strict(text);
  g_free(text);
  if (!request) return;
  const auto id = (*request)["id"].get<std::uint64_t>();
  const auto mode = (*request)["mode"].get<std::string>();
  std::string script = "window.__benchResolve(" + std::to_string(id) + ", ";
  script += mode == "literal" ? bench.json : bench.json_as_string;
  script += ");";
  webkit_web_view_evaluate_javascript(bench.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void on_driver_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "benchmark failed: %s\n", error->message);
    g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    auto results = core::parse_json_strict(text);
    g_free(text);
    g_object_unref(value);
    std::printf("reply of %zu files, %.1f MB of JSON, %d runs (ms, page request to decoded value)\n", bench.files,
                static_cast<double>(bench.json.size()) / 1e6, bench.runs);
    for (const char* mode : {"fetch", "literal", "string"}) {
      auto samples = (*results)[mode].get<std::vector<double>>();
      std::printf("  %-8s median %8.1f  min %8.1f  max %8.1f\n", mode, median(samples),
                  *std::min_element(samples.begin(), samples.end()), *std::max_element(samples.begin(), samples.end()));
    }
    bench.status = 0;
  }
  host::quit_desktop_host();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::string driver = kDriver;
  driver.replace(driver.find("RUNS"), 4, std::to_string(bench.runs));
  driver.replace(driver.find("FILES"), 5, std::to_string(bench.files));
  webkit_web_view_call_async_javascript_function(view, driver.c_str(), static_cast<gssize>(driver.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_driver_done, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) bench.runs = std::atoi(argv[1]);
  if (argc > 2) bench.files = static_cast<std::size_t>(std::atol(argv[2]));
  bench.json = make_scan_result(bench.files);
  core::append_json_string(bench.json_as_string, bench.json);

  auto context = config::build_app_context(config::embedded_assets());
  host::CommandRoute route{
      [](std::string name, std::string, host::Reply reply) {
        if (std::string_view(name) != std::string_view("scan_folder")) return false;
        core::Result<std::string> answer{std::string(bench.json)};
        reply(std::move(answer));
        return true;
      },
      [](std::string_view name) { return "Command " + std::string(name) + " not found"; },
  };
  host::HostOptions options;
  options.on_web_view = [](WebKitWebView* view) {
    bench.view = view;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(content, "bench");
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_script_message), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  };
  auto ran = host::run_desktop_host(context, std::move(route), nullptr, options);
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  return bench.status;
}

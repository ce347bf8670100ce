// The road of a 100,000-file scan result into the real window, against JSON.parse of the same
// reply in the same page. Each run measures, in this order:
//   parse   JSON.parse of the reply's text, timed in the page
//   bridge  window.__QUILLMERE_BRIDGE__.invoke("scan_folder"), from the back end's reply to the
//           decoded value in the page
//   road    a click on the Overview's local source: choose_folder and scan_folder through the
//           bridge, mapping, analysis and rendering, from the back end's scan_folder reply to the
//           first frame painted after the Overview shows the scanned folder
// Host and page stamps are both wall-clock milliseconds. Needs a display:
//   xvfb-run -a -s '-screen 0 1600x1000x24' dbus-run-session build/<preset>/bench/host/host_reply_bench [runs] [files]
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "core/encoding.h"
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "host/desktop_host.h"
#include "local/records.h"

namespace {

using namespace quillmere;

constexpr std::string_view kRootPrefix = "/home/user/run-";
constexpr int kRootDigits = 4;

std::string root_of(int run) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", kRootDigits, run);
  return std::string(kRootPrefix) + digits;
}

std::string make_scan_result(std::size_t count) {
  local::ScanResult result;
  result.root = root_of(0);
  result.files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    local::ScanFile file;
    file.id = "3f1c6a2e-8d4b-4c1e-9a7f-" + std::to_string(100000000000 + i);
    file.name = "holiday-photo-" + std::to_string(i) + ".jpg";
    file.path = "/home/user/Downloads/albums/2024/" + file.name;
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
  std::string json;  // root_of(current_run) in its "root" member
  int runs = 5;
  std::size_t files = 100000;
  int current_run = 0;
  std::vector<double> scan_replies_ms;  // wall clock of every scan_folder reply, in order
  int status = 1;
};

Bench bench;

double wall_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Points the reply's "root" member at `run`'s folder; the text keeps its length.
void set_run(int run) {
  bench.current_run = run;
  const std::string root = root_of(run);
  const std::size_t at = bench.json.find(root_of(0).substr(0, kRootPrefix.size()));
  bench.json.replace(at, root.size(), root);
}

const char* kDriver = R"JS(
const runs = RUNS, files = FILES;
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
// Resolves with the wall clock of the first frame after `root` shows in the page.
const paintedWith = (root) => new Promise((resolve) => {
  const shown = () => document.body.textContent.includes(root);
  const done = async () => { observer.disconnect(); await frame(); await frame(); resolve(Date.now()); };
  const observer = new MutationObserver(() => { if (shown()) done(); });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  if (shown()) done();
});
const sourceButton = () => document.querySelector("button.source-row");
const bridge = window.__QUILLMERE_BRIDGE__;
const text = JSON.stringify(await bridge.invoke("scan_folder", { root: "" }));
while (!sourceButton()) await frame();
const out = { parse: [], bridge: [], road: [] };
for (let run = 1; run <= runs; run++) {
  const root = "ROOT_PREFIX" + String(run).padStart(ROOT_DIGITS, "0");
  await bridge.invoke("bench_run", { run });
  const start = performance.now();
  const parsed = JSON.parse(text);
  out.parse.push(performance.now() - start);
  if (parsed.files.length !== files) throw new Error("wrong file count");
  const decoded = await bridge.invoke("scan_folder", { root });
  out.bridge.push(Date.now());
  if (decoded.files.length !== files || decoded.root !== root) throw new Error("wrong reply");
  const painted = paintedWith(root);
  sourceButton().click();
  out.road.push(await painted);
}
return JSON.stringify(out);
)JS";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_row(const char* name, const std::vector<double>& samples, double parse_median) {
  std::printf("| %-6s | %8.0f | %8.0f | %8.0f | %5.1fx |\n", name, median(samples),
              *std::min_element(samples.begin(), samples.end()), *std::max_element(samples.begin(), samples.end()),
              median(samples) / parse_median);
}

void on_driver_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "benchmark failed: %s\n", error->message);
    g_error_free(error);
    host::quit_desktop_host();
    return;
  }
  char* text = jsc_value_to_string(value);
  auto results = core::parse_json_strict(text);
  g_free(text);
  g_object_unref(value);
  const auto parse = (*results)["parse"].get<std::vector<double>>();
  const auto decoded = (*results)["bridge"].get<std::vector<double>>();
  const auto painted = (*results)["road"].get<std::vector<double>>();
  // The first reply filled the page's copy of the text; then two per run, bridge and road.
  std::vector<double> bridge;
  std::vector<double> road;
  for (std::size_t run = 0; run < parse.size(); ++run) {
    bridge.push_back(decoded[run] - bench.scan_replies_ms.at(1 + 2 * run));
    road.push_back(painted[run] - bench.scan_replies_ms.at(2 + 2 * run));
  }
  const double parse_median = median(parse);
  std::printf("scan_folder reply of %zu files, %.1f MB of JSON, %d runs (ms)\n\n", bench.files,
              static_cast<double>(bench.json.size()) / 1e6, bench.runs);
  std::printf("| step   |   median |      min |      max | / parse |\n|---|---|---|---|---|\n");
  print_row("parse", parse, parse_median);
  print_row("bridge", bridge, parse_median);
  print_row("road", road, parse_median);
  bench.status = 0;
  host::quit_desktop_host();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::string driver = kDriver;
  auto put = [&driver](std::string_view name, const std::string& value) {
    driver.replace(driver.find(name), name.size(), value);
  };
  put("RUNS", std::to_string(bench.runs));
  put("FILES", std::to_string(bench.files));
  put("ROOT_PREFIX", std::string(kRootPrefix));
  put("ROOT_DIGITS", std::to_string(kRootDigits));
  webkit_web_view_call_async_javascript_function(view, driver.c_str(), static_cast<gssize>(driver.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_driver_done, nullptr);
}

bool answer(const std::string& name, const std::string& args, host::Reply reply) {
  if (name == "bench_run") {
    auto parsed = core::parse_json_strict(args);
    set_run((*parsed)["run"].get<int>());
    reply(std::string("null"));
  } else if (name == "choose_folder") {
    std::string path;
    core::append_json_string(path, root_of(bench.current_run));
    reply(std::move(path));
  } else if (name == "scan_folder") {
    std::string copy = bench.json;  // the back end hands over a fresh text every time
    bench.scan_replies_ms.push_back(wall_ms());
    reply(std::move(copy));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) bench.runs = std::max(1, std::atoi(argv[1]));
  if (argc > 2) bench.files = static_cast<std::size_t>(std::atol(argv[2]));
  bench.json = make_scan_result(bench.files);

  auto context = config::build_app_context(config::embedded_assets());
  host::CommandRoute route{
      [](std::string name, std::string args, host::Reply reply) { return answer(name, args, std::move(reply)); },
      [](std::string_view name) { return "Command " + std::string(name) + " not found"; },
  };
  host::HostOptions options;
  options.on_web_view = [](WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  };
  auto ran = host::run_desktop_host(context, std::move(route), nullptr, options);
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  return bench.status;
}

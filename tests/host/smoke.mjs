// Smoke test of the real window: starts the test build of the host through WebKitWebDriver, waits
// for the page, makes bridge round trips, checks the window, the policy header and its effect in
// the web view, and saves a screenshot.
//
//   node smoke.mjs <test-host binary> <output folder>
//
// Needs a display (CI runs it under `xvfb-run -a dbus-run-session`); exits 77 (skipped) without one.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { freePort, waitFor as waitWithin } from "../e2e/webdriver.mjs";

const [binary, outArg] = process.argv.slice(2);
if (!binary || !outArg) {
  console.error("usage: node smoke.mjs <test-host binary> <output folder>");
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.error("no DISPLAY: run under xvfb-run");
  process.exit(77);
}
const outDir = path.resolve(outArg);
mkdirSync(outDir, { recursive: true });

const failures = [];
function check(name, condition, detail) {
  if (condition) {
    console.log(`ok   ${name}`);
  } else {
    console.log(`FAIL ${name}: ${JSON.stringify(detail)}`);
    failures.push(name);
  }
}

const waitFor = (what, probe) => waitWithin(what, probe, 30000);

// The folder the scripted picker answers with.
const pickedDir = mkdtempSync(path.join(outDir, "picked-"));
const picksFile = path.join(outDir, "picks.txt");
writeFileSync(picksFile, `${pickedDir}\n`);

const driverPort = await freePort();
const driver = spawn("WebKitWebDriver", [`--port=${driverPort}`], {
  // Painting on the CPU, as for the end-to-end tests (see tests/e2e/CMakeLists.txt).
  env: { ...process.env, QUILLMERE_TEST_PICKS: picksFile, WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" },
  stdio: ["ignore", "inherit", "inherit"],
  // Its own process group, so the window it starts can be ended with it (see stopDriver).
  detached: true,
});
// The test host may outlive the driver and keep CTest's output pipe open: end the whole group.
function stopDriver() {
  try {
    process.kill(-driver.pid, "SIGKILL");
  } catch {
    // already gone
  }
}
const base = `http://127.0.0.1:${driverPort}`;

async function wd(method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
  return json.value;
}

let session;
const exec = (script, args = []) => wd("POST", `/session/${session}/execute/sync`, { script, args });
const execAsync = (script, args = []) => wd("POST", `/session/${session}/execute/async`, { script, args });
// One bridge call from the page: {ok: value} or {error: rejection, type: typeof rejection}.
const invoke = (command, args) =>
  execAsync(
    `const [command, args, done] = arguments;
     window.__QUILLMERE_BRIDGE__.invoke(command, args).then(
       (value) => done({ ok: value === undefined ? "undefined" : value }),
       (error) => done({ error, type: typeof error }));`,
    [command, args],
  );

const watchdog = setTimeout(() => {
  console.error("smoke test timed out");
  stopDriver();
  process.exit(1);
}, 120000);

try {
  await waitFor("WebKitWebDriver", async () => (await fetch(`${base}/status`)).ok);
  const created = await wd("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
  });
  session = created.sessionId;

  // The page loads from the application's origin and the front end renders.
  await waitFor("the page", () =>
    exec(`return document.readyState === "complete" && !!window.__QUILLMERE_BRIDGE__ &&
                  document.querySelector("#root")?.childElementCount > 0;`),
  );
  const url = await wd("GET", `/session/${session}/url`);
  check("page served from the application origin", url === "quillmere://localhost/index.html", url);

  // Bridge round trips: a real command with the scripted picker, and the dispatcher's refusals.
  const chosen = await invoke("choose_folder", {});
  check("choose_folder answers the picked folder", chosen.ok === realpathSync(pickedDir), chosen);
  const unknown = await invoke("nope", {});
  check("unknown command rejected with plain text",
    unknown.type === "string" && unknown.error === "Command nope not found", unknown);
  const badArgs = await invoke("scan_folder", { root: 5 });
  check("argument error rejected with plain text",
    badArgs.type === "string" && badArgs.error.startsWith("invalid args `root` for command `scan_folder`"), badArgs);

  // Built-in commands go through the permission tables.
  const cases = [
    ["plugin:window|title", {}, { ok: "Quillmere" }],
    ["plugin:app|version", {}, { ok: "0.1.0" }],
    ["plugin:path|join", { paths: ["a", "b/../c"] }, { ok: "a/c" }],
    ["plugin:window|set_title", { title: "x" }, { error: "Command plugin:window|set_title is not allowed for this page" }],
    ["plugin:dialog|open", {}, { error: "Command plugin:dialog|open is not allowed for this page" }],
    ["plugin:path|resolve_directory", { directory: 1 }, { error: "Command plugin:path|resolve_directory is not supported by this host" }],
  ];
  for (const [command, args, expected] of cases) {
    const got = await invoke(command, args);
    const same = expected.ok !== undefined ? got.ok === expected.ok : got.error === expected.error;
    check(`built-in ${command}`, same, got);
  }

  // The window: size, minimum size and title.
  const rect = await wd("GET", `/session/${session}/window/rect`);
  check("window opens at 1280 x 800", rect.width === 1280 && rect.height === 800, rect);
  const inner = await invoke("plugin:window|inner_size", {});
  check("web view fills 1280 x 800", inner.ok?.width === 1280 && inner.ok?.height === 800, inner);
  await wd("POST", `/session/${session}/window/rect`, { width: 400, height: 300 });
  const shrunk = await waitFor("the resize", async () => {
    const r = await wd("GET", `/session/${session}/window/rect`);
    return r.width !== 1280 || r.height !== 800 ? r : null;
  }, 5000).catch(() => wd("GET", `/session/${session}/window/rect`));
  check("window cannot shrink below 960 x 640", shrunk.width === 960 && shrunk.height === 640, shrunk);
  await wd("POST", `/session/${session}/window/rect`, { width: 1280, height: 800 });

  // Classic scroll bars, which take their own space, not overlay bars drawn over the page.
  const bars = await execAsync(
    `const done = arguments[0];
     const tall = document.createElement("div");
     tall.style.cssText = "position: absolute; top: 0; left: 0; width: 10px; height: 5000px;";
     document.body.append(tall);
     requestAnimationFrame(() => requestAnimationFrame(() => {
       const space = innerWidth - document.documentElement.clientWidth;
       tall.remove();
       done(space);
     }));`,
  );
  check("scroll bars keep their own space", bars > 0, { space: bars });

  // The policy arrives as a response header with every page, fallbacks included.
  const headers = await execAsync(
    `const done = arguments[0];
     Promise.all(["/index.html", "/review"].map((p) => fetch(p).then((r) => ({
       status: r.status, type: r.headers.get("content-type"), csp: r.headers.get("content-security-policy") }))))
       .then(done, (e) => done(String(e)));`,
  );
  for (const [i, page] of ["/index.html", "/review"].entries()) {
    const h = headers[i];
    check(`policy header on ${page}`,
      h?.status === 200 && h.type === "text/html" && /(^|; )style-src 'self' 'unsafe-inline'(;|$)/.test(h.csp ?? "") &&
        /(^|; )connect-src 'self' /.test(h.csp ?? ""), h);
  }

  // The policy in force: inline styles apply, a fetch to another origin is refused.
  let probeHits = 0;
  const probe = createServer((req, res) => {
    probeHits += 1;
    res.writeHead(200, { "Access-Control-Allow-Origin": "*" });
    res.end("reached");
  });
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const probeUrl = `http://127.0.0.1:${probe.address().port}/probe`;
  const policy = await execAsync(
    `const [target, done] = arguments;
     const violations = [];
     document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
     const style = document.createElement("style");
     style.textContent = ".smoke-probe { height: 37px; }";
     document.head.append(style);
     const box = document.createElement("div");
     box.className = "smoke-probe";
     box.setAttribute("style", "width: 123px; position: absolute;");
     document.body.append(box);
     const size = [box.getBoundingClientRect().width, box.getBoundingClientRect().height];
     box.remove();
     // The violation is reported by an event of its own, which may come after the refusal.
     const end = Date.now() + 5000;
     const report = (outcome) => violations.length > 0 || Date.now() > end
       ? done({ size, outcome, violations }) : setTimeout(() => report(outcome), 20);
     fetch(target).then(() => "reached", (e) => "refused: " + e.message).then(report);`,
    [probeUrl],
  );
  probe.close();
  check("inline style attribute and style element apply", policy.size?.[0] === 123 && policy.size?.[1] === 37, policy);
  check("fetch to another origin refused by connect-src",
    policy.outcome?.startsWith("refused") && policy.violations?.includes("connect-src") && probeHits === 0,
    { ...policy, probeHits });

  // A screenshot of the window, kept in the build tree.
  const png = Buffer.from(await wd("GET", `/session/${session}/screenshot`), "base64");
  const shot = path.join(outDir, "window.png");
  writeFileSync(shot, png);
  check("screenshot saved", png.subarray(1, 4).toString() === "PNG" && png.length > 10000, { bytes: png.length });
  console.log(`screenshot: ${shot}`);
} catch (error) {
  console.log(`FAIL ${error.message}`);
  failures.push(error.message);
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  clearTimeout(watchdog);
  stopDriver();
}

if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log("smoke test passed");
process.exit(0);

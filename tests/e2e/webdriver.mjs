// A small WebDriver client for the real window: starts WebKitWebDriver, opens a session on the test
// build of the host, and acts on the page as a user does (mouse clicks and typed keys through the
// driver, never script-made events; only the scrolling a user would do first is done by script).
// Every wait polls a condition until a deadline.
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { placeInPage } from "../../web/e2e/in-view.mjs";

const elementKey = "element-6066-11e4-a52e-4f735466cecf";
const windowSize = { width: 1280, height: 800 };

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Polls `probe` until it yields a truthy value; throws after `timeoutMs` with the last problem seen. */
export async function waitFor(what, probe, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error.message;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Finds the elements matching a CSS selector whose visible text (or accessible name) equals, or
// with `contains` includes, the given text. Runs in the page.
const findByTextScript = `
  const [selector, text, contains] = arguments;
  const norm = (s) => (s ?? "").replace(/\\s+/g, " ").trim();
  return [...document.querySelectorAll(selector)].filter((e) => {
    const names = [norm(e.innerText), norm(e.getAttribute("aria-label"))];
    return names.some((n) => (contains ? n.includes(text) : n === text));
  });`;

// Runs placeInPage (see in-view.mjs) on an element, or on the whole page for null.
const placeScript = `const [element, place, done] = arguments;
  (${placeInPage})(element ?? document.body, place).then(done);`;

export class WindowSession {
  constructor(driver, base, session, outDir) {
    this.driver = driver;
    this.base = base;
    this.session = session;
    this.outDir = outDir;
    this.shots = 0;
  }

  /** Starts WebKitWebDriver with `env` added to this process's environment and opens `binary`. */
  static async start({ binary, env, outDir }) {
    mkdirSync(outDir, { recursive: true });
    for (const name of readdirSync(outDir)) if (/^\d\d-.*\.png$/.test(name)) rmSync(path.join(outDir, name));
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, ...env },
      stdio: ["ignore", "inherit", "inherit"],
    });
    const base = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", async () => (await fetch(`${base}/status`)).ok);
    const probe = new WindowSession(driver, base, null, outDir);
    const created = await probe.wd("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    });
    probe.session = created.sessionId;
    await waitFor("the page", () =>
      probe.exec(`return document.readyState === "complete" && !!window.__QUILLMERE_BRIDGE__ &&
                    document.querySelector("#root")?.childElementCount > 0;`),
    );
    // The window opens at its own size on a bare display, but a window manager may grant another:
    // ask for it explicitly so that every road sees the same page.
    await probe.wd("POST", probe.route("/window/rect"), windowSize);
    await waitFor(`a window of ${windowSize.width} x ${windowSize.height}`, async () => {
      const [width, height] = await probe.exec("return [innerWidth, innerHeight];");
      return width === windowSize.width && height === windowSize.height;
    });
    const screen = await probe.exec("return [screen.width, screen.height];");
    console.log(`window ${windowSize.width} x ${windowSize.height} on a screen of ${screen.join(" x ")}`);
    return probe;
  }

  async wd(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  route(rest) {
    return `/session/${this.session}${rest}`;
  }

  exec(script, args = []) {
    return this.wd("POST", this.route("/execute/sync"), { script, args });
  }

  execAsync(script, args = []) {
    return this.wd("POST", this.route("/execute/async"), { script, args });
  }

  /** Elements matching `selector` whose text or accessible name is `text` (see findByTextScript). */
  async findAll(selector, text, { contains = false } = {}) {
    const found = await this.exec(
      text === undefined ? "return [...document.querySelectorAll(arguments[0])];" : findByTextScript,
      [selector, text, contains],
    );
    return found.map((ref) => ref[elementKey]);
  }

  /** Waits for exactly one such element and returns it. */
  find(selector, text, options) {
    const what = text === undefined ? selector : `${selector} "${text}"`;
    return waitFor(what, async () => {
      const found = await this.findAll(selector, text, options);
      if (found.length > 1) throw new Error(`${found.length} elements match ${what}`);
      return found[0];
    });
  }

  /**
   * Clicks the element as a user would, with the mouse: once it is fully in view below the sticky
   * top bar and the page has stopped moving, at a point of it that nothing covers (see placeInPage).
   */
  async click(selector, text, options) {
    const element = await this.find(selector, text, options);
    const what = text === undefined ? selector : `${selector} "${text}"`;
    const { x, y } = await waitFor(`${what} to take a click`, async () => {
      const placed = await this.execAsync(placeScript, [{ [elementKey]: element }, "below-bars"]);
      if (placed.cover) throw new Error(`covered by ${placed.cover}`);
      return placed;
    });
    const mouse = [
      { type: "pointerMove", x, y, origin: "viewport" },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await this.wd("POST", this.route("/actions"), {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: mouse }],
    });
    return element;
  }

  /** Scrolls the page back to its top and waits until it is still (after a change of view or tab). */
  scrollToTop() {
    return this.execAsync(placeScript, [null, "top"]);
  }

  /** Opens a view of the sidebar and starts at the top of it. */
  async openView(name) {
    await this.click(".nav-item", name);
    await this.waitTexts(".nav-item--active", name);
    await this.scrollToTop();
  }

  /** Chooses the tab labelled `label` (its count follows the label) and starts at the top of the page. */
  async chooseTab(label) {
    const tab = await this.click('[role="tab"]', label, { contains: true });
    await waitFor(`the tab ${label} to be chosen`, async () => (await this.attribute(tab, "aria-selected")) === "true");
    await this.scrollToTop();
  }

  /** Clicks the button whose text or accessible name is `name`. */
  clickButton(name, within = "") {
    return this.click(`${within} button`.trim(), name);
  }

  async type(selector, text) {
    const element = await this.find(selector);
    await this.wd("POST", this.route(`/element/${element}/value`), { text });
  }

  /** Empties a text field as a user does: Ctrl+A, then Backspace (so the page sees the input). */
  async clear(selector) {
    const element = await this.find(selector);
    await this.wd("POST", this.route(`/element/${element}/value`), { text: "\uE009a\uE000\uE003" });
    await waitFor(`${selector} to be empty`, async () => (await this.exec("return arguments[0].value;", [
      { [elementKey]: element },
    ])) === "");
  }

  attribute(element, name) {
    return this.wd("GET", this.route(`/element/${element}/attribute/${name}`));
  }

  /** The visible texts of all elements matching `selector`, white space collapsed. */
  texts(selector) {
    return this.exec(
      `return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.replace(/\\s+/g, " ").trim());`,
      [selector],
    );
  }

  /** Waits until the texts of `selector` equal `expected` (a text for one element, a list for all). */
  async waitTexts(selector, expected) {
    const want = JSON.stringify(Array.isArray(expected) ? expected : [expected]);
    let seen;
    try {
      await waitFor(`${selector} = ${want}`, async () => {
        seen = await this.texts(selector);
        return JSON.stringify(seen) === want;
      });
    } catch {
      throw new Error(`${selector}: expected ${want}, saw ${JSON.stringify(seen)}`);
    }
  }

  /** Waits until no element matches `selector`. */
  waitGone(selector) {
    return waitFor(`${selector} to go`, async () => (await this.findAll(selector)).length === 0);
  }

  /** Waits for the notification to read `message`, then closes it with its dismiss button. */
  async toast(message, kind = "status") {
    await this.waitTexts(`.toast[role="${kind}"] p`, message);
    await this.click(".toast button", "Dismiss notification");
    await this.waitGone(".toast");
  }

  /** Saves a screenshot of the window as NN-name.png in the output folder; returns its path. */
  async screenshot(name) {
    // Let entrances and transitions end so that the picture shows the settled page.
    await this.execAsync(placeScript, [null, "still"]);
    const png = Buffer.from(await this.wd("GET", this.route("/screenshot")), "base64");
    this.shots += 1;
    const file = path.join(this.outDir, `${String(this.shots).padStart(2, "0")}-${name}.png`);
    writeFileSync(file, png);
    return file;
  }

  async close() {
    if (this.session) await this.wd("DELETE", this.route("")).catch(() => {});
    this.driver.kill();
  }
}

/**
 * Runs one road: `steps` receives a log function and returns when every check passed. Exits 77
 * (skipped) without a display, 1 on the first failure (after a screenshot named "failure"), 0 on
 * success. `timeoutMs` bounds the whole road.
 */
export async function runRoad(name, { outDir, timeoutMs = 240000 }, steps) {
  if (!process.env.DISPLAY) {
    console.error("no DISPLAY: run under xvfb-run");
    process.exit(77);
  }
  const context = { window: null };
  const watchdog = setTimeout(() => {
    console.log(`FAIL ${name}: timed out after ${timeoutMs} ms`);
    context.window?.driver.kill();
    process.exit(1);
  }, timeoutMs);
  let failed = false;
  try {
    await steps(context, (line) => console.log(`ok   ${line}`));
    console.log(`${name} passed`);
  } catch (error) {
    failed = true;
    console.log(`FAIL ${name}: ${error.stack ?? error}`);
    if (context.window) {
      const shot = await context.window.screenshot("failure").catch(() => null);
      if (shot) console.log(`screenshot of the failure: ${shot}`);
    }
  } finally {
    await context.window?.close();
    clearTimeout(watchdog);
  }
  process.exit(failed ? 1 : 0);
}

/** The two arguments of every road script: the binary to start and the output folder. */
export function commandLine() {
  const [binary, outArg] = process.argv.slice(2);
  if (!binary || !outArg) {
    console.error(`usage: node ${path.basename(process.argv[1])} <binary> <output folder>`);
    process.exit(2);
  }
  return { binary, outDir: path.resolve(outArg) };
}

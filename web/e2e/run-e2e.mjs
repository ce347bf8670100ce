// Browser tests of the built page (web/dist) in Debian's Chromium, driven by playwright-core.
// Serves dist on 127.0.0.1 with a throw-away static server, runs every test in a fresh page (at the
// test's viewport, with the fonts and the clock pinned below), saves screenshots under
// web/test-results/ and ends with a "N passed, N failed" line.

import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { settle } from "./in-view.mjs";
import { tests } from "./tests.mjs";
import { interfaceTests } from "./interface.mjs";

const webDir = resolve(fileURLToPath(new URL("..", import.meta.url)));
const distDir = join(webDir, "dist");
const resultsDir = join(webDir, "test-results");

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

// The fonts the page renders with: only those of the Debian packages the project installs.
const fontConfig = join(webDir, "..", "tests", "e2e", "fonts.conf");

// The clock every page starts from: the same local date and hour on every machine, in any time zone
// (a morning, for the greeting). From there time flows as usual; a test may move it on with
// page.clock (fastForward, pauseAt, runFor).
const startTime = new Date(2026, 5, 15, 10, 0, 0);

function startServer() {
  const server = createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const relative = pathname === "/" ? "index.html" : pathname.slice(1);
    const file = normalize(join(distDir, relative));
    if (!file.startsWith(distDir + sep) || !existsSync(file)) {
      response.writeHead(404).end("not found");
      return;
    }
    response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolveServer) => {
    server.listen(0, "127.0.0.1", () => resolveServer(server));
  });
}

async function main() {
  if (!existsSync(join(distDir, "index.html"))) {
    console.error("web/dist is missing: run `npm run build` first.");
    process.exit(2);
  }
  mkdirSync(resultsDir, { recursive: true });
  const server = await startServer();
  const baseUrl = `http://127.0.0.1:${server.address().port}/`;
  const profileBase = existsSync("/var/tmp") ? "/var/tmp" : tmpdir();
  const profileDir = mkdtempSync(join(profileBase, "quillmere-e2e-"));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    env: { ...process.env, FONTCONFIG_FILE: fontConfig },
    deviceScaleFactor: 1,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });

  const only = process.argv[2];
  let passed = 0;
  let failed = 0;
  for (const test of [...tests, ...interfaceTests]) {
    if (only && !test.name.includes(only)) continue;
    const page = await context.newPage();
    await page.setViewportSize(test.viewport ?? { width: 1280, height: 800 });
    await page.clock.install({ time: startTime });
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    try {
      const shot = async (name, fullPage = false) => {
        await settle(page);
        await page.screenshot({ path: join(resultsDir, `${name}.png`), fullPage });
      };
      await test.run({ page, baseUrl, shot });
      if (pageErrors.length > 0) throw pageErrors[0];
      passed += 1;
      console.log(`ok   ${test.name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${test.name}\n     ${String(error?.stack ?? error).split("\n").join("\n     ")}`);
    } finally {
      await page.close();
    }
  }

  await context.close();
  server.close();
  rmSync(profileDir, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  console.log("0 passed, 1 failed");
  process.exit(1);
});

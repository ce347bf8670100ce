// Times the Review view of the built page (web/dist) in Debian's Chromium with a fake desktop bridge
// whose folder scan answers 200, 5,000 or 20,000 files (six in ten of them suggestions): opening
// Review, toggling a row, typing a search character, sorting by name and (the project's build only)
// opening the cleanup dialog with 203 selected items. Each figure runs from the input event to the
// first frame painted after the page shows the result.
//
//   npm run build && npm run bench:review                 the project's page alone
//   npm run bench:review -- --baseline /path/to/dist       alternately with an older build, with ratios
//   options: --sizes 200,5000,20000  --reps 3
//
// An older build for --baseline: `git archive <commit> web | tar -x -C /tmp/q-old`, link this
// web/node_modules into /tmp/q-old/web and run `npx vite build --outDir /tmp/q-old-dist` there.

import { createServer } from "node:http";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const webDir = resolve(fileURLToPath(new URL("..", import.meta.url)));

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? process.argv[index + 1] : fallback;
}

const sizes = option("sizes", "200,5000,20000").split(",").map(Number);
const reps = Number(option("reps", "3"));
const variants = [{ name: "project", dist: join(webDir, "dist") }];
if (option("baseline")) variants.unshift({ name: "baseline", dist: resolve(option("baseline")) });

const contentTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

function serve(distDir) {
  const server = createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    let file = normalize(join(distDir, pathname.slice(1)));
    if (!file.startsWith(distDir + sep) || !existsSync(file) || pathname === "/") file = join(distDir, "index.html");
    response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Runs in the page before its script: the desktop bridge, answering a scan of `count` files.
function installFakeBridge(count) {
  const dayMs = 86_400_000;
  const now = Date.now();
  const hex = (n) => n.toString(16).padStart(64, "0");
  function scanFiles() {
    const files = [];
    let folder = "";
    const add = (name, sizeBytes, ageDays, extra = {}) => {
      const index = files.length;
      files.push({
        id: `00000000-0000-4000-8000-${index.toString(16).padStart(12, "0")}`,
        path: `${folder}/${name}`,
        name,
        extension: name.slice(name.lastIndexOf(".") + 1),
        sizeBytes,
        modifiedMs: now - ageDays * dayMs,
        createdMs: now - ageDays * dayMs,
        accessedMs: null,
        checksum: null,
        checksumAlgorithm: null,
        ...extra,
      });
    };
    for (let group = 0; files.length < count; group += 1) {
      const size = 10_000 + ((group * 7919) % 900_000);
      const sum = { checksum: hex(group), checksumAlgorithm: "sha256" };
      // Ten files a group, six of them suggestions.
      folder = `/home/user/Documents/project-${group % 97}`;
      add(`notes-${group}.pdf`, size, 40 + (group % 300), sum);
      add(`notes-${group} (1).pdf`, size, 35 + (group % 200), sum);
      add(`backup-notes-${group}.pdf`, size, 50 + (group % 100), sum);
      add(`report-${group}.docx`, size + 1, 60 + (group % 50));
      add(`report-${group} - Copy.docx`, size + 1, 45 + (group % 50));
      add(`pack-${group}.zip.crdownload`, size * 3, 31 + (group % 90));
      add(`Untitled-${group}.txt`, 0, 33 + (group % 70));
      folder = `/home/user/Downloads/batch-${group % 13}`;
      add(`installer-${group}.iso`, 60_000_000 + group, 100 + (group % 400));
      add(`draft-${group}.txt`, size + 2, 2 + (group % 20));
      add(`photo-${group}.jpg`, size + 3, 200 + (group % 40));
    }
    return files.slice(0, count);
  }
  window.__QUILLMERE_BRIDGE__ = {
    async invoke(command) {
      switch (command) {
        case "choose_folder":
          return "/home/user";
        case "scan_folder": {
          const files = scanFiles();
          return {
            root: "/home/user",
            files,
            totalSizeBytes: files.reduce((sum, file) => sum + file.sizeBytes, 0),
            scannedDirectories: 98,
            scannedEntries: files.length,
            skippedEntries: 0,
            truncated: false,
            warningCount: 0,
            warningsTruncated: false,
            warnings: [],
          };
        }
        case "google_drive_status":
          return { configured: false, connected: false };
        default:
          throw "not available in the benchmark";
      }
    },
  };
}

// In the page: from the next event of `type`, polls `predicate` on every frame; once it holds, waits
// for that frame to be painted and stores the time since the event in window.__benchResult.
function armEvent([type, predicateSource]) {
  const predicate = new Function(`return (${predicateSource})`);
  window.__benchResult = undefined;
  document.addEventListener(
    type,
    (event) => {
      const start = event.timeStamp;
      const deadline = performance.now() + 120_000;
      const check = () => {
        if (predicate()) {
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => (window.__benchResult = performance.now() - start);
            channel.port2.postMessage(0);
          });
        } else if (performance.now() > deadline) window.__benchResult = Number.NaN;
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    },
    { capture: true, once: true },
  );
}

async function measure(page, type, action, predicate) {
  await page.evaluate(armEvent, [type, predicate]);
  await action();
  await page.waitForFunction(() => window.__benchResult !== undefined, undefined, { timeout: 150_000 });
  const result = await page.evaluate(() => window.__benchResult);
  if (Number.isNaN(result)) throw new Error(`timed out: ${predicate}`);
  return result;
}

const rowNames = `Array.from(document.querySelectorAll(".file-list .file-details-trigger strong")).map((n) => n.textContent)`;

async function runOnce(context, baseUrl, count, withConfirm) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript(installFakeBridge, count);
  await page.goto(baseUrl);
  await page.getByRole("button", { name: "Scan a folder" }).click();
  await page.locator(".toast").waitFor({ timeout: 120_000 });
  await page.getByRole("button", { name: "Dismiss notification" }).click();
  const figures = {};
  figures.open = await measure(
    page,
    "click",
    () => page.locator(".primary-nav .nav-item", { hasText: "Review" }).click(),
    `document.querySelector(".file-list .file-row .checkbox") !== null`,
  );
  figures.toggle = await measure(
    page,
    "click",
    () => page.locator(".file-list .file-row .checkbox").first().click(),
    `document.querySelector(".file-list .file-row .checkbox")?.getAttribute("aria-pressed") === "true"`,
  );
  figures.search = await measure(
    page,
    "input",
    () => page.getByPlaceholder("Search suggestions").press("7"),
    `(() => { const n = ${rowNames}; return n.length > 0 && n.every((t) => t.includes("7")); })()`,
  );
  await page.getByPlaceholder("Search suggestions").fill("");
  await page.waitForFunction(`${rowNames}.some((t) => !t.includes("7"))`);
  figures.sort = await measure(
    page,
    "change",
    () => page.getByLabel("Sort suggestions").selectOption("name"),
    `${rowNames}[0] === "backup-notes-0.pdf"`,
  );
  if (withConfirm) {
    // Selecting one row at a time costs the older build seconds a row at 20,000 files, so the
    // dialog is timed for the project's build only.
    const chosen = await page.evaluate(async () => {
      const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
      let chosen = 0;
      for (let misses = 0; chosen < 203 && misses < 50; ) {
        const box = document.querySelector('.file-list .checkbox[aria-pressed="false"]');
        if (box) {
          box.click();
          chosen += 1;
          misses = 0;
        } else {
          window.scrollBy(0, 600);
          misses += 1;
        }
        await frame();
      }
      return chosen;
    });
    figures.confirmItems = chosen;
    figures.confirm = await measure(
      page,
      "click",
      () => page.locator(".selection-bar .trash-button").click(),
      `document.querySelector(".confirm-file-list .confirm-file-row") !== null`,
    );
  }
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  figures.heapMb = (await cdp.send("Runtime.getHeapUsage")).usedSize / 1024 / 1024;
  figures.nodes = await page.evaluate(() => document.getElementsByTagName("*").length);
  figures.suggestions = Number(await page.getByRole("tab", { name: /^All/ }).locator("span").innerText());
  await cdp.detach();
  await page.close();
  return figures;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const profileDir = mkdtempSync(join(existsSync("/var/tmp") ? "/var/tmp" : tmpdir(), "quillmere-bench-"));
const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const servers = [];
try {
  for (const variant of variants) {
    const server = await serve(variant.dist);
    servers.push(server);
    variant.url = `http://127.0.0.1:${server.address().port}/`;
  }
  const results = new Map();
  for (const count of sizes) {
    for (let rep = 0; rep < reps; rep += 1) {
      for (const variant of variants) {
        const figures = await runOnce(context, variant.url, count, variant.name === "project");
        const key = `${variant.name}:${count}`;
        if (!results.has(key)) results.set(key, []);
        results.get(key).push(figures);
        console.error(`${key} #${rep + 1}: ${JSON.stringify(figures, (k, v) => (typeof v === "number" ? Math.round(v) : v))}`);
      }
    }
  }
  const columns = ["open", "toggle", "search", "sort", "confirm", "heapMb", "nodes"];
  const units = { open: "ms", toggle: "ms", search: "ms", sort: "ms", confirm: "ms", heapMb: "MB", nodes: "" };
  console.log(`\nmedians of ${reps} runs, 1280x800\n`);
  console.log(`| build | files | suggestions | ${columns.map((c) => `${c}${units[c] ? ` (${units[c]})` : ""}`).join(" | ")} |`);
  console.log(`|---|---|---|${columns.map(() => "---").join("|")}|`);
  for (const variant of variants) {
    for (const count of sizes) {
      const runs = results.get(`${variant.name}:${count}`);
      const cells = columns.map((c) =>
        runs[0][c] === undefined ? "–" : Math.round(median(runs.map((r) => r[c]))).toLocaleString("en"),
      );
      console.log(`| ${variant.name} | ${count.toLocaleString("en")} | ${runs[0].suggestions.toLocaleString("en")} | ${cells.join(" | ")} |`);
    }
  }
  const smallest = Math.min(...sizes);
  const largest = Math.max(...sizes);
  for (const variant of variants) {
    const small = results.get(`${variant.name}:${smallest}`);
    const large = results.get(`${variant.name}:${largest}`);
    const ratio = (c) => (median(large.map((r) => r[c])) / median(small.map((r) => r[c]))).toFixed(2);
    console.log(`${variant.name}: ${largest}/${smallest} files: open ${ratio("open")}x, toggle ${ratio("toggle")}x, search ${ratio("search")}x`);
  }
  if (variants.length === 2) {
    for (const count of sizes) {
      const base = results.get(`baseline:${count}`);
      const mine = results.get(`project:${count}`);
      const ratio = (c) => (median(base.map((r) => r[c])) / median(mine.map((r) => r[c]))).toFixed(1);
      console.log(`baseline/project at ${count} files: open ${ratio("open")}x, toggle ${ratio("toggle")}x, search ${ratio("search")}x, sort ${ratio("sort")}x`);
    }
  }
} finally {
  for (const server of servers) server.close();
  await context.close();
  rmSync(profileDir, { recursive: true, force: true });
}

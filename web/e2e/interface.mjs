// Browser tests of the interface's layout, focus and accessibility: the toast colours, icons and
// margins at each window width, where the focus lands, the windowed Review list at scale, the
// page at a nested address, and axe-core on every view and dialog.

import assert from "node:assert/strict";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const axeSource = require.resolve("axe-core/axe.min.js");

const wide = { width: 1280, height: 800 };
const large = { width: 1440, height: 900 };
const narrow = { width: 960, height: 640 };

// A desktop bridge in the page. `options.files` local files (ten-file groups, six suggestions in
// each), `options.chooseFails` a folder choice that fails, `options.trashFails` the number of items
// of each trash request reported as failed, `options.drive` a connected Drive whose scan stops at
// its safety limit.
function installBridge(options) {
  const dayMs = 86_400_000;
  const now = Date.now();
  function scanFiles(count) {
    const files = [];
    let folder = "";
    const add = (name, sizeBytes, ageDays, checksum = null) =>
      files.push({
        id: `00000000-0000-4000-8000-${files.length.toString(16).padStart(12, "0")}`,
        path: `${folder}/${name}`,
        name,
        extension: name.slice(name.lastIndexOf(".") + 1),
        sizeBytes,
        modifiedMs: now - ageDays * dayMs,
        createdMs: null,
        accessedMs: null,
        checksum,
        checksumAlgorithm: checksum === null ? null : "sha256",
      });
    for (let group = 0; files.length < count; group += 1) {
      const size = 10_000 + group;
      const sum = group.toString(16).padStart(64, "0");
      folder = `/home/user/project-${group}`;
      add(`notes-${group}.pdf`, size, 40, sum);
      add(`notes-${group} (1).pdf`, size, 35, sum);
      add(`backup-${group}.pdf`, size, 50, sum);
      add(`report-${group}.docx`, size + 1, 60);
      add(`report-${group} - Copy.docx`, size + 1, 45);
      add(`pack-${group}.zip.crdownload`, size, 31);
      add(`Untitled-${group}.txt`, 0, 33);
      add(`draft-${group}.txt`, size, 2);
      add(`photo-${group}.jpg`, size + 3, 200);
      add(`old-${group}.bin`, size + 4, 300);
    }
    return files.slice(0, count);
  }
  window.__QUILLMERE_BRIDGE__ = {
    async invoke(command, args) {
      switch (command) {
        case "choose_folder":
          if (options.chooseFails) throw "The folder picker is not available.";
          return "/home/user";
        case "scan_folder": {
          const files = scanFiles(options.files ?? 20);
          return {
            root: "/home/user",
            files,
            totalSizeBytes: 0,
            scannedDirectories: 1,
            scannedEntries: files.length,
            skippedEntries: 0,
            truncated: false,
            warningCount: 0,
            warningsTruncated: false,
            warnings: [],
          };
        }
        case "trash_files": {
          const failing = args.ids.slice(0, options.trashFails ?? 0);
          return {
            trashedIds: args.ids.slice(failing.length),
            failed: failing.map((id) => ({ id, message: "The file is in use." })),
          };
        }
        case "google_drive_status":
          return options.drive
            ? { configured: true, connected: true, account: { emailAddress: "student@example.com" } }
            : { configured: false, connected: false };
        case "scan_google_drive":
          return { files: [], totalSizeBytes: 0, warningCount: 0, warnings: [], truncated: true };
        default:
          throw `${command} is not available here.`;
      }
    },
  };
}

async function openWithBridge(page, baseUrl, options = {}) {
  await page.addInitScript(installBridge, options);
  await page.goto(baseUrl);
  await page.getByRole("heading", { level: 1 }).waitFor();
}

async function scanAndReview(page) {
  await page.getByRole("button", { name: "Scan a folder" }).click();
  await page.locator(".toast").waitFor();
  await page.getByRole("button", { name: "Dismiss notification" }).click();
  await page.getByRole("button", { name: "Review", exact: true }).click();
  await page.locator(".file-list .file-row").first().waitFor();
}

function rect(locator) {
  return locator.evaluate((element) => {
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  });
}

function overlap(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/** Description of the focused element, for messages and checks. */
function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    return {
      tag: element?.tagName.toLowerCase() ?? "none",
      label: element?.getAttribute("aria-label") ?? element?.textContent?.trim() ?? "",
      inList: Boolean(element?.closest(".file-list")),
      inSidebar: Boolean(element?.closest("#primary-sidebar, .sidebar-backdrop")),
      row: Number(element?.closest("[aria-rowindex]")?.getAttribute("aria-rowindex") ?? 0),
    };
  });
}

// WCAG contrast ratio of two colours given as rgb()/rgba() texts (alpha ignored: the checks use
// opaque colours).
function contrast(first, second) {
  const luminance = (text) => {
    const [r, g, b] = text.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

async function expectAxeClean(page, where) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ path: axeSource });
  // Colours are judged once entrances and hover transitions have finished.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"] },
      // An experimental rule: the rows' detail buttons are named "View details for {name}" while
      // they also show the source line and the type badge.
      rules: { "label-content-name-mismatch": { enabled: false } },
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).slice(0, 4).join(", ")}`);
  });
  assert.deepEqual(violations, [], `axe-core on ${where}`);
}

export const interfaceTests = [
  {
    name: "error and info toasts have their own icon colours",
    viewport: wide,
    async run({ page, baseUrl }) {
      await openWithBridge(page, baseUrl, { chooseFails: true, drive: true });
      await page.getByRole("button", { name: "Scan a folder" }).click();
      const icon = page.locator(".toast--error > span").first();
      await icon.waitFor();
      const colours = (locator) =>
        locator.evaluate((element) => [getComputedStyle(element).color, getComputedStyle(element).backgroundColor]);
      assert.deepEqual(await colours(icon), ["rgb(112, 45, 38)", "rgb(255, 208, 200)"]);
      await page.getByRole("button", { name: "Dismiss notification" }).click();

      await page.getByRole("button", { name: /Google Drive/ }).click();
      await page.getByRole("dialog", { name: "Google Drive connection" }).getByRole("button", { name: "Scan Drive" }).click();
      const info = page.locator(".toast--info > span").first();
      await info.waitFor();
      assert.deepEqual(await colours(info), ["rgb(36, 77, 101)", "rgb(216, 237, 248)"]);
    },
  },
  {
    name: "a view opens at its top, whatever the scroll position of the view before",
    viewport: { width: 1280, height: 500 },
    async run({ page, baseUrl }) {
      await openWithBridge(page, baseUrl, { files: 200 });
      await page.getByRole("button", { name: "Scan a folder" }).click();
      await page.locator(".toast").waitFor();
      await page.getByRole("button", { name: "Dismiss notification" }).click();
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      assert.ok((await page.evaluate(() => window.scrollY)) > 0, "the Overview must be taller than the window");
      await page.locator(".sidebar").getByRole("button", { name: "Review", exact: true }).click();
      await page.locator(".file-list .file-row").first().waitFor();
      assert.equal(await page.evaluate(() => window.scrollY), 0);
    },
  },
  {
    name: "inspector buttons keep their 16 px icons in the two-column layout",
    viewport: large,
    async run({ page, baseUrl, shot }) {
      await page.goto(`${baseUrl}?view=review`);
      const actions = page.locator(".inspector-actions");
      await actions.waitFor();
      await page.getByRole("button", { name: "Select for cleanup" }).click();
      await page.getByRole("button", { name: "Selected for cleanup" }).waitFor();
      const sizes = await actions.locator("svg").evaluateAll((icons) =>
        icons.map((icon) => [icon.getBoundingClientRect().width, icon.getBoundingClientRect().height]),
      );
      assert.deepEqual(sizes, [
        [16, 16],
        [16, 16],
      ]);
      for (const button of await actions.locator("button").all()) {
        const fits = await button.evaluate((element) => element.scrollWidth <= element.clientWidth);
        assert.ok(fits, `${await button.innerText()} overflows its button`);
      }
      await shot("interface-review-1440x900");
    },
  },
  {
    name: "keyboard focus lands on a row after Keep for this scan and on the list after a cleanup",
    viewport: wide,
    async run({ page, baseUrl }) {
      await page.goto(`${baseUrl}?view=review`);
      await page.locator(".inspector-actions").waitFor();
      await page.getByRole("button", { name: "Keep for this scan" }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("status").filter({ hasText: "Protected for this scan" }).waitFor();
      await page.getByRole("button", { name: "Select Biology-notes (1).pdf" }).waitFor({ state: "detached" });
      // The focus settles on a row or, where it is lost, on the page itself.
      await page.waitForFunction(() => document.activeElement === document.body || document.activeElement?.closest(".file-list"));
      const afterKeep = await focused(page);
      assert.ok(afterKeep.inList && afterKeep.row > 0, `focus after Keep: ${JSON.stringify(afterKeep)}`);

      await page.getByRole("button", { name: /^Select / }).first().focus();
      await page.keyboard.press("Enter");
      await page.getByRole("button", { name: "Move to Trash" }).focus();
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("dialog", { name: "Confirm cleanup" });
      await dialog.getByRole("button", { name: "Run preview" }).focus();
      await page.keyboard.press("Enter");
      await dialog.waitFor({ state: "detached" });
      const afterCleanup = await focused(page);
      assert.ok(afterCleanup.inList, `focus after the cleanup: ${JSON.stringify(afterCleanup)}`);
    },
  },
  {
    name: "the toast never covers the selection bar's button",
    viewport: wide,
    async run({ page, baseUrl, shot }) {
      await openWithBridge(page, baseUrl, { files: 20, trashFails: 1 });
      await scanAndReview(page);
      await page.getByRole("button", { name: /^Select / }).nth(0).click();
      await page.getByRole("button", { name: /^Select / }).nth(0).click();
      await page.locator(".selection-bar").getByRole("button", { name: "Move to Trash" }).click();
      await page.getByRole("dialog", { name: "Confirm cleanup" }).getByRole("button", { name: "Move to Trash" }).click();
      const toast = page.getByRole("alert").filter({ hasText: "1 item could not be moved and remain selected." });
      await toast.waitFor();
      await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
      const retry = page.locator(".selection-bar .trash-button");
      assert.ok(!overlap(await rect(toast), await rect(page.locator(".selection-bar"))), "toast over the selection bar");
      const hit = await retry.evaluate((button) => {
        const box = button.getBoundingClientRect();
        return button.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      });
      assert.ok(hit, "the retry button is not the element under its own centre");
      await shot("interface-partial-failure-1280x800");
    },
  },
  {
    name: "narrow windows keep the review page's bottom space for the selection bar",
    viewport: { width: 700, height: 800 },
    async run({ page, baseUrl, shot }) {
      await page.goto(`${baseUrl}?view=review`);
      await page.getByRole("button", { name: /^Select / }).first().click();
      const padding = await page.locator(".review-page").evaluate((element) => getComputedStyle(element).paddingBottom);
      assert.equal(padding, "110px");
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await page.waitForFunction(() => Math.ceil(window.scrollY + innerHeight) >= document.documentElement.scrollHeight);
      assert.ok(
        !overlap(await rect(page.locator(".inspector-actions")), await rect(page.locator(".selection-bar"))),
        "the selection bar covers the inspector's buttons",
      );
      await shot("interface-review-700x800");
    },
  },
  {
    name: "table head on one line at 960 px; inspector title and metadata without margins at 1280 px",
    viewport: narrow,
    async run({ page, baseUrl }) {
      await page.goto(`${baseUrl}?view=review`);
      const head = page.locator(".file-table-head span");
      await head.first().waitFor();
      const heights = await head.evaluateAll((spans) => spans.map((span) => span.getBoundingClientRect().height));
      assert.ok(heights.every((height) => height === heights[0]), `caption heights ${heights}`);

      await page.setViewportSize(wide);
      const margins = await page.evaluate(() =>
        [".inspector-title", ".file-metadata"].map((selector) => getComputedStyle(document.querySelector(selector)).margin),
      );
      assert.deepEqual(margins, ["0px", "0px"]);
    },
  },
  {
    name: "the page loads at a nested address",
    viewport: wide,
    async run({ page, baseUrl }) {
      const html = await (await fetch(baseUrl)).text();
      await page.route(/\/a\/b$/, (route) => route.fulfill({ status: 200, contentType: "text/html", body: html }));
      await page.route(/\/a\/(assets\/.*|favicon\.png)$/, (route) =>
        route.fulfill({ status: 200, contentType: "text/html", body: html }),
      );
      await page.goto(`${baseUrl}a/b`);
      await page.getByRole("heading", { level: 1 }).waitFor({ timeout: 5000 });
      const icon = await page.locator('link[rel="icon"]').getAttribute("href");
      assert.equal(icon, "/favicon.png");
    },
  },
  {
    name: "focus ring, checkbox border, current page, search label and filter tabs",
    viewport: wide,
    async run({ page, baseUrl }) {
      await page.goto(`${baseUrl}?view=review`);
      const checkbox = page.getByRole("button", { name: /^Select / }).first();
      await checkbox.waitFor();
      await page.getByRole("button", { name: /^View details for / }).first().focus();
      await page.keyboard.press("Shift+Tab");
      const ring = await checkbox.evaluate((element) => {
        const style = getComputedStyle(element);
        return { outline: style.outlineColor, width: style.outlineWidth, border: style.borderTopColor };
      });
      assert.equal(ring.width, "3px");
      assert.ok(contrast(ring.outline, "rgb(255, 255, 255)") >= 3, `focus ring ${ring.outline}`);
      assert.ok(contrast(ring.border, "rgb(255, 255, 255)") >= 3, `checkbox border ${ring.border}`);

      const nav = page.getByRole("button", { name: "Review", exact: true });
      await nav.focus();
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      const navRing = await nav.evaluate((element) => getComputedStyle(element).outlineColor);
      assert.ok(contrast(navRing, "rgb(16, 47, 38)") >= 3, `focus ring in the sidebar ${navRing}`);
      assert.equal(await nav.getAttribute("aria-current"), "page");
      assert.equal(await page.getByRole("button", { name: "Overview", exact: true }).getAttribute("aria-current"), null);

      const search = page.getByPlaceholder("Search suggestions");
      const label = await search.evaluate((input) => input.labels?.[0]?.textContent?.trim() ?? "");
      assert.equal(label, "Search suggestions");

      await page.getByRole("tab", { name: /^All/ }).focus();
      await page.keyboard.press("ArrowRight");
      const safe = page.getByRole("tab", { name: /^Safe wins/ });
      assert.equal(await safe.getAttribute("aria-selected"), "true");
      assert.ok(await safe.evaluate((tab) => tab === document.activeElement));
      await page.keyboard.press("End");
      assert.equal(await page.getByRole("tab", { name: /^Protected/ }).getAttribute("aria-selected"), "true");
      await page.keyboard.press("ArrowRight");
      assert.equal(await page.getByRole("tab", { name: /^All/ }).getAttribute("aria-selected"), "true");
      assert.equal(await page.locator('[role="tab"][tabindex="0"]').count(), 1);

      await page.getByRole("complementary", { name: "Sidebar" }).waitFor();
      await page.getByRole("complementary", { name: "File details" }).waitFor();
    },
  },
  {
    name: "the narrow-window drawer takes and holds the focus and makes the page inert",
    viewport: narrow,
    async run({ page, baseUrl, shot }) {
      await page.goto(baseUrl);
      await page.getByRole("button", { name: "Open navigation" }).click();
      await page.locator(".sidebar--open").waitFor();
      await page.waitForFunction(() => document.activeElement?.closest("#primary-sidebar") !== null);
      assert.equal(await page.locator(".app-main").evaluate((main) => main.inert), true);
      for (let i = 0; i < 12; i += 1) {
        await page.keyboard.press(i % 4 === 3 ? "Shift+Tab" : "Tab");
        const where = await focused(page);
        assert.ok(where.inSidebar, `focus left the drawer: ${JSON.stringify(where)}`);
      }
      await expectAxeClean(page, "the open drawer");
      await shot("interface-drawer-960x640");
      await page.getByRole("button", { name: "History", exact: true }).click();
      await page.locator(".sidebar--open").waitFor({ state: "detached" });
      assert.equal(await page.locator(".app-main").evaluate((main) => main.inert), false);
      assert.equal((await focused(page)).label, "Open navigation");
    },
  },
  {
    name: "the Review list at 2,000 files: windowed, sized for assistive technology, focus kept while scrolling",
    viewport: wide,
    async run({ page, baseUrl, shot }) {
      await openWithBridge(page, baseUrl, { files: 2000 });
      await scanAndReview(page);
      const table = page.getByRole("table");
      const suggestions = Number(await page.getByRole("tab", { name: /^All/ }).locator("span").innerText());
      assert.ok(suggestions >= 1000, `${suggestions} suggestions`);
      assert.equal(await table.getAttribute("aria-rowcount"), String(suggestions + 1));
      const rendered = await page.locator(".file-list .file-row").count();
      assert.ok(rendered > 5 && rendered < 60, `${rendered} rows in the page`);

      await page.getByRole("button", { name: /^View details for / }).first().focus();
      let previous = (await focused(page)).row;
      assert.equal(previous, 2);
      for (let i = 0; i < 30; i += 1) {
        await page.keyboard.press("Tab");
        await page.keyboard.press("Tab");
        const where = await focused(page);
        assert.equal(where.row, previous + 1, `Tab from row ${previous} reached ${JSON.stringify(where)}`);
        previous = where.row;
        const inView = await page.evaluate(() => {
          const box = document.activeElement.getBoundingClientRect();
          return box.top >= 0 && box.bottom <= innerHeight;
        });
        assert.ok(inView, `row ${where.row} out of view`);
      }
      await page.evaluate(() => window.scrollBy(0, 40_000));
      await page.waitForFunction(() => window.scrollY > 30_000);
      await page.waitForFunction(() =>
        [...document.querySelectorAll(".file-row[aria-rowindex]")].some((row) => Number(row.getAttribute("aria-rowindex")) > 400),
      );
      assert.equal((await focused(page)).row, previous, "the focused row lost the focus while the list scrolled");

      await page.evaluate(() => window.scrollTo(0, 0));
      await page.getByLabel("Sort suggestions").selectOption("name");
      await page.waitForFunction(() => document.querySelector(".file-list .file-details-trigger strong")?.textContent === "backup-0.pdf");
      await page.getByPlaceholder("Search suggestions").fill("notes-19");
      await page.waitForFunction(() => document.querySelector('[role="table"]')?.getAttribute("aria-rowcount") === "12");
      assert.deepEqual(await page.locator(".file-list .file-details-trigger strong").allInnerTexts(), [
        "notes-19 (1).pdf",
        "notes-190 (1).pdf",
        "notes-191 (1).pdf",
        "notes-192 (1).pdf",
        "notes-193 (1).pdf",
        "notes-194 (1).pdf",
        "notes-195 (1).pdf",
        "notes-196 (1).pdf",
        "notes-197 (1).pdf",
        "notes-198 (1).pdf",
        "notes-199 (1).pdf",
      ]);
      await shot("interface-review-2000-1280x800");

      // The cleanup dialog's list is windowed too, and tells each row's place in the whole list.
      await page.getByPlaceholder("Search suggestions").fill("");
      await page.getByLabel("Sort suggestions").selectOption("recommended");
      await page.evaluate(async () => {
        for (let chosen = 0; chosen < 40; ) {
          const box = document.querySelector('.file-list .checkbox[aria-pressed="false"]');
          if (box) {
            box.click();
            chosen += 1;
          } else window.scrollBy(0, 500);
          await new Promise((done) => requestAnimationFrame(() => done()));
        }
      });
      await page.locator(".selection-bar .trash-button").click();
      const list = page.getByRole("list", { name: "Files selected for cleanup" });
      await list.locator("li").first().waitFor();
      const shown = await list.locator("li").count();
      assert.ok(shown < 40, `${shown} of 40 rows in the dialog`);
      assert.equal(await list.locator("li").first().getAttribute("aria-setsize"), "40");
      await list.evaluate((element) => element.scrollTo(0, element.scrollHeight));
      await page.waitForFunction(() => document.querySelector('.confirm-file-row[aria-posinset="40"]') !== null);
      const last = await rect(list.locator('li[aria-posinset="40"]'));
      const box = await rect(list);
      assert.ok(last.bottom <= box.bottom + 1 && last.top >= box.top, "the last row is not shown at the list's end");
      await expectAxeClean(page, "the cleanup dialog with 40 items");
      await shot("interface-confirm-40-1280x800");
    },
  },
  {
    name: "axe-core finds nothing on any view or dialog",
    viewport: wide,
    async run({ page, baseUrl, shot }) {
      await page.goto(baseUrl);
      await page.getByRole("heading", { level: 1 }).waitFor();
      await expectAxeClean(page, "the Overview");
      await shot("interface-overview-1280x800");
      for (const [label, view] of [
        ["Review", "review"],
        ["Sources", "sources"],
        ["History", "history"],
        ["Settings", "settings"],
      ]) {
        await page.getByRole("button", { name: label, exact: true }).click();
        await page.locator(`.app-main .page`).first().waitFor();
        await expectAxeClean(page, `the ${view} view`);
      }
      await page.getByRole("button", { name: "Review", exact: true }).click();
      await page.getByRole("tab", { name: /^Protected/ }).click();
      await expectAxeClean(page, "the protected tab");
      await page.getByPlaceholder("Search suggestions").fill("nothing matches this");
      await page.getByText("Nothing in this view").waitFor();
      await expectAxeClean(page, "an empty list");
      await page.getByPlaceholder("Search suggestions").fill("");
      await page.getByRole("tab", { name: /^All/ }).click();
      await page.getByRole("button", { name: /^Select / }).first().click();
      await page.getByRole("button", { name: "Move to Trash" }).click();
      await page.getByRole("dialog", { name: "Confirm cleanup" }).waitFor();
      await expectAxeClean(page, "the cleanup dialog");
      await shot("interface-confirm-1280x800");
      await page.getByRole("button", { name: "Keep reviewing" }).click();
      await page.getByRole("button", { name: "Sources", exact: true }).click();
      await page.getByRole("button", { name: "Set up Drive" }).click();
      await page.getByRole("dialog", { name: "Google Drive connection" }).waitFor();
      await expectAxeClean(page, "the Drive dialog");
      await page.getByRole("button", { name: "Got it" }).click();
      await page.getByRole("button", { name: "Review", exact: true }).click();
      await page.getByRole("button", { name: "Keep for this scan" }).click();
      await page.getByRole("status").waitFor();
      await expectAxeClean(page, "a toast");
    },
  },
  {
    name: "screenshots of the Review view at 1280 x 800, 1440 x 900 and 960 x 640",
    viewport: wide,
    async run({ page, baseUrl, shot }) {
      await page.goto(`${baseUrl}?view=review`);
      for (const size of [wide, large, narrow]) {
        await page.setViewportSize(size);
        await page.locator(".inspector-actions").waitFor();
        await page.getByRole("button", { name: /^Select / }).first().click();
        await shot(`interface-review-selected-${size.width}x${size.height}`);
        await page.getByRole("button", { name: /^Deselect / }).first().click();
      }
    },
  },
];

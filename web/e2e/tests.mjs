// The browser tests: the page in demo mode and in plain-browser mode, at the window's opening size
// and at its minimum size.

import assert from "node:assert/strict";
import { clickInView, collectTexts, scrollToTop } from "./in-view.mjs";

const wide = { width: 1280, height: 800 };
const narrow = { width: 960, height: 640 };

/** Waits until the locator's text equals `expected`, then checks it (a mismatch names both texts). */
async function expectText(locator, expected) {
  const element = await locator.elementHandle();
  await locator
    .page()
    .waitForFunction(([node, text]) => node.innerText.trim() === text, [element, expected], { timeout: 15000 })
    .catch(() => undefined);
  assert.equal((await locator.innerText()).trim(), expected);
}

// Replaces the browser's directory picker with a fixed folder of real File objects.
function fakeDirectoryPicker() {
  const now = Date.now();
  const day = 86_400_000;
  const file = (name, size, ageDays) => ({
    kind: "file",
    name,
    getFile: async () => new File([new Uint8Array(size)], name, { lastModified: now - ageDays * day }),
  });
  const folder = (name, entries) => ({
    kind: "directory",
    name,
    async *values() {
      yield* entries;
    },
  });
  const root = folder("Downloads", [
    file("report.pdf", 2048, 100),
    file("report (1).pdf", 2048, 60),
    file("notes.txt", 0, 45),
    folder(".git", []),
  ]);
  window.showDirectoryPicker = async () => root;
}

export const tests = [
  {
    name: "demo mode at start: counts, suggestions, protected files",
    async run({ page, baseUrl, shot }) {
      await page.goto(baseUrl);
      await page.getByRole("heading", { level: 1 }).waitFor();
      assert.equal(await page.getByRole("heading", { level: 1 }).innerText(), "1.5 GB ready to review");
      await expectText(page.locator(".source-row").first().locator("small"), "9 files in this preview");
      await page.getByText("Previewing how Drive results will appear").waitFor();
      await page.getByRole("button", { name: "Review 6 suggestions" }).waitFor();
      const counts = await page.locator(".insight-card__top strong").allInnerTexts();
      assert.deepEqual(counts, ["02", "04", "03"]);
      await page.locator(".preview-badge").waitFor();
      await shot("overview-1280x800");

      await clickInView(page.getByRole("button", { name: "Review 6 suggestions" }));
      await scrollToTop(page);
      await expectText(page.getByRole("tab", { name: /^All/ }).locator("span"), "6");
      await expectText(page.getByRole("tab", { name: /^Protected/ }).locator("span"), "3");
      assert.equal((await collectTexts(page.locator(".file-row .file-details-trigger strong"))).length, 6);
      await expectText(page.locator(".inspector-title h3"), "Biology-notes (1).pdf");
    },
  },
  {
    name: "demo preview cleanup of both safe wins records 2 items and 139 MB",
    async run({ page, baseUrl, shot }) {
      await page.goto(baseUrl);
      await clickInView(page.getByRole("button", { name: "Review", exact: true }));
      await scrollToTop(page);
      await clickInView(page.getByRole("tab", { name: /^Safe wins/ }));
      await clickInView(page.getByRole("button", { name: "Select Biology-notes (1).pdf" }));
      await clickInView(page.getByRole("button", { name: "Select readings-pack.zip.crdownload" }));
      await expectText(page.locator(".selection-bar strong"), "2 items selected");
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await shot("review-1280x800");
      await clickInView(page.getByRole("button", { name: "Move to Trash" }));
      const dialog = page.getByRole("dialog", { name: "Confirm cleanup" });
      await dialog.waitFor();
      await page.getByRole("heading", { name: "Preview this cleanup?" }).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Keep reviewing");
      await shot("confirm-dialog-1280x800");
      await clickInView(dialog.getByRole("button", { name: "Run preview" }));
      await dialog.waitFor({ state: "detached" });
      await expectText(page.getByRole("status").filter({ hasText: "Preview complete" }).locator("p"),
        "Preview complete — 139 MB would move to Trash.");
      assert.equal(await page.locator(".selection-bar").count(), 0);

      await clickInView(page.getByRole("button", { name: "History", exact: true }));
      await scrollToTop(page);
      await expectText(page.locator(".history-row strong").first(), "2 items reviewed");
      await expectText(page.locator(".history-row > strong"), "139 MB");
      assert.match(await page.locator(".history-row small").innerText(), /· Preview$/);
    },
  },
  {
    name: "?view=settings opens the Settings view",
    async run({ page, baseUrl }) {
      await page.goto(`${baseUrl}?view=settings`);
      await page.getByRole("heading", { name: "Your safety rules" }).waitFor();
      assert.equal(await page.locator(".setting-row").count(), 3);
      assert.match(await page.locator(".nav-item--active").innerText(), /Settings/);
      await page.goto(`${baseUrl}?view=nowhere`);
      await page.getByRole("heading", { name: /ready to review/ }).waitFor();
    },
  },
  {
    name: "plain browser after a scan: refusal banner and a disabled trash button",
    async run({ page, baseUrl }) {
      await page.addInitScript(fakeDirectoryPicker);
      await page.goto(baseUrl);
      await clickInView(page.getByRole("button", { name: "Scan a folder" }));
      await expectText(page.locator(".toast p"), "Scan complete — 2 items are ready to review.");
      assert.equal(await page.locator(".preview-badge").count(), 0);
      await clickInView(page.getByRole("button", { name: "Review 2 suggestions" }));
      await scrollToTop(page);
      await page.getByRole("note").getByText("Review mode only in this browser").waitFor();
      await clickInView(page.getByRole("button", { name: "Select report (1).pdf" }));
      const trash = page.getByRole("button", { name: "Desktop app required" });
      assert.equal(await trash.isDisabled(), true);

      await page.goto(baseUrl);
      await clickInView(page.getByRole("button", { name: /Google Drive/ }));
      const dialog = page.getByRole("dialog", { name: "Google Drive connection" });
      await dialog.getByText("Desktop app required").waitFor();
      await dialog.getByText("Google Drive cleanup is available in the desktop app.").waitFor();
    },
  },
  {
    name: "drawer at 960 x 640",
    viewport: narrow,
    async run({ page, baseUrl, shot }) {
      await page.goto(baseUrl);
      await page.getByRole("heading", { level: 1 }).waitFor();
      const sidebar = page.locator("#primary-sidebar");
      assert.equal(await sidebar.isVisible(), false);
      await shot("overview-960x640");
      const menu = page.getByRole("button", { name: "Open navigation" });
      assert.equal(await menu.getAttribute("aria-expanded"), "false");
      await clickInView(menu);
      await sidebar.waitFor({ state: "visible" });
      assert.equal(await menu.getAttribute("aria-expanded"), "true");
      await clickInView(page.getByRole("button", { name: "History", exact: true }));
      await scrollToTop(page);
      await page.getByRole("heading", { name: "Your cleanup trail" }).waitFor();
      await sidebar.waitFor({ state: "hidden" });

      await clickInView(menu);
      await clickInView(page.getByRole("button", { name: "Close navigation" }), { position: { x: 900, y: 300 } });
      await sidebar.waitFor({ state: "hidden" });
      await page.getByRole("heading", { name: "Your cleanup trail" }).waitFor();
    },
  },
  {
    name: "screenshots at 960 x 640: review with the inspector and both dialogs",
    viewport: narrow,
    async run({ page, baseUrl, shot }) {
      await page.goto(`${baseUrl}?view=review`);
      await clickInView(page.getByRole("button", { name: "Select Biology-notes (1).pdf" }));
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await shot("review-960x640");
      await clickInView(page.getByRole("button", { name: "Move to Trash" }));
      await page.getByRole("dialog", { name: "Confirm cleanup" }).waitFor();
      await shot("confirm-dialog-960x640");
      await page.keyboard.press("Escape");
      await page.goto(baseUrl);
      await clickInView(page.getByRole("button", { name: /Google Drive/ }));
      await page.getByRole("dialog", { name: "Google Drive connection" }).waitFor();
      await shot("drive-dialog-960x640");
    },
  },
  {
    name: "screenshot at 1280 x 800: Drive dialog",
    viewport: wide,
    async run({ page, baseUrl, shot }) {
      await page.goto(baseUrl);
      await clickInView(page.getByRole("button", { name: /Google Drive/ }));
      await page.getByRole("dialog", { name: "Google Drive connection" }).waitFor();
      await shot("drive-dialog-1280x800");
    },
  },
];

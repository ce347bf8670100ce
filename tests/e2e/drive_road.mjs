// The Drive road in the real window against the fake of Google: connect (the scripted URL opener
// follows the sign-in address as a browser would), scan, review the Drive suggestions, move one to
// Drive's trash, disconnect; the fake then tells which files were set trashed.
//
//   node drive_road.mjs <test-host binary> <fake Google binary> <output folder>
//
// Run it on a session bus of its own (CTest: dbus-run-session): it starts an unlocked
// gnome-keyring there, with HOME in the output folder, for the saved Drive authorisation.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { WindowSession, runRoad } from "./webdriver.mjs";

const [binary, fakeGoogleBinary, outArg] = process.argv.slice(2);
if (!binary || !fakeGoogleBinary || !outArg) {
  console.error("usage: node drive_road.mjs <test-host binary> <fake Google binary> <output folder>");
  process.exit(2);
}
const outDir = path.resolve(outArg);
const clientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
const day = 86_400_000;

const scratch = path.join(outDir, "scratch");
rmSync(scratch, { recursive: true, force: true });
const home = path.join(scratch, "home");
const dataHome = path.join(scratch, "data");
const runtimeDir = path.join(scratch, "run");
for (const dir of [home, dataHome, runtimeDir]) mkdirSync(dir, { recursive: true });
chmodSync(runtimeDir, 0o700);

// A Secret Service for the saved authorisation: gnome-keyring, unlocked, on this session's bus.
function startKeyring() {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) return "no D-Bus session bus (run under dbus-run-session)";
  const env = { HOME: home, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: runtimeDir };
  const assignments = Object.entries(env).map(([key, value]) => `${key}=${value}`);
  if (spawnSync("dbus-update-activation-environment", assignments).status !== 0) {
    return "the session bus refused the keyring's environment";
  }
  const daemon = spawnSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    cwd: home,
    env: { ...process.env, ...env },
    input: "test-keyring-password",
    stdio: ["pipe", "ignore", "ignore"],
  });
  return daemon.status === 0 ? null : "gnome-keyring-daemon failed to start";
}

// One page of files.list, in Google's field names; each file is also a stateful file of the fake.
const listing = {
  files: [
    {
      id: "f-budget",
      name: "Budget 2024.xlsx",
      mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      size: "20480",
      md5Checksum: "0f343b0931126a20f133d67c2b018a3b",
      modifiedTime: "2024-03-01T09:00:00.000Z",
      createdTime: "2024-01-05T09:00:00.000Z",
      version: "3",
      parents: ["folder-finance"],
      capabilities: { canTrash: true },
    },
    {
      id: "f-budget-copy",
      name: "Budget 2024 - Copy.xlsx",
      mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      size: "20480",
      md5Checksum: "0F343B0931126A20F133D67C2B018A3B",
      modifiedTime: "2024-02-01T09:00:00.000Z",
      version: "1",
      parents: ["folder-archive"],
      capabilities: { canTrash: true },
    },
    {
      id: "f-empty",
      name: "Empty scan.pdf",
      mimeType: "application/pdf",
      size: "0",
      modifiedTime: "2023-11-20T09:00:00.000Z",
      version: "1",
      parents: ["folder-archive"],
      capabilities: { canTrash: true },
    },
    {
      id: "f-handbook",
      name: "Team handbook",
      mimeType: "application/vnd.google-apps.document",
      modifiedTime: "2023-06-01T09:00:00.000Z",
      version: "7",
      parents: ["folder-shared"],
      capabilities: { canTrash: false },
    },
    {
      id: "f-notes",
      name: "Notes this week.txt",
      mimeType: "text/plain",
      size: "512",
      modifiedTime: new Date(Date.now() - 2 * day).toISOString(),
      version: "2",
      parents: ["folder-finance"],
      capabilities: { canTrash: true },
    },
  ],
};

// The fake of Google, asked questions line by line (see fake_google_main.cpp).
async function startFakeGoogle() {
  const listingFile = path.join(scratch, "drive-listing.json");
  const caFile = path.join(scratch, "fake-google-ca.pem");
  writeFileSync(listingFile, JSON.stringify(listing));
  const child = spawn(fakeGoogleBinary, ["--client-id", clientId, "--ca-out", caFile, "--drive", listingFile], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error("the fake of Google ended");
    return JSON.parse(value);
  };
  const { base } = await next();
  return {
    base,
    caFile,
    ask: async (question) => {
      child.stdin.write(`${question}\n`);
      return next();
    },
    stop: () => child.stdin.end(),
  };
}

const problem = startKeyring();
if (problem) {
  console.error(problem);
  process.exit(77);
}
const google = await startFakeGoogle();
const openedUrls = path.join(scratch, "opened-urls.txt");
writeFileSync(openedUrls, "");

await runRoad("Drive road", { outDir }, async (context, ok) => {
  const w = await WindowSession.start({
    binary,
    outDir,
    env: {
      HOME: home,
      XDG_DATA_HOME: dataHome,
      QUILLMERE_GOOGLE_CLIENT_ID: clientId,
      QUILLMERE_TEST_GOOGLE_BASE: google.base,
      QUILLMERE_TEST_GOOGLE_CA: google.caFile,
      QUILLMERE_TEST_OPENED_URLS: openedUrls,
    },
  });
  context.window = w;
  const driveRow = ".source-row:nth-child(2)";

  // Connect.
  await w.waitTexts(`${driveRow} .source-copy small`, "Previewing how Drive results will appear");
  await w.waitTexts(`${driveRow} .status-pill`, "Set up");
  await w.click(".source-row", "Google Drive", { contains: true });
  await w.find('[role="dialog"][aria-label="Google Drive connection"]');
  await w.waitTexts('[role="dialog"] h2', "Bring cloud clutter into view");
  await w.screenshot("drive-dialog-not-connected");
  await w.clickButton("Connect Google Drive", '[role="dialog"]');
  await w.toast("Google Drive connected. Choose Scan Drive to build your review queue.");
  await w.waitTexts('[role="dialog"] h2', "Your Drive is connected");
  await w.waitTexts(
    '[role="dialog"] h2 + p',
    "Quillmere can index file metadata for ana@example.com. File contents are never downloaded for cleanup scoring.",
  );
  const opened = readFileSync(openedUrls, "utf8").trim().split("\n");
  assert.equal(opened.length, 1, "one URL opened");
  assert.ok(opened[0].startsWith(`${google.base}/o/oauth2/v2/auth?`), opened[0]);
  await w.screenshot("drive-dialog-connected");
  ok("connects through the sign-in page of the fake");

  // Scan.
  await w.clickButton("Scan Drive", '[role="dialog"]');
  await w.toast("Drive scan complete — 5 files indexed on this device.");
  await w.waitGone('[role="dialog"]');
  await w.waitGone(".preview-badge");
  await w.waitTexts(".hero-copy h1", "20.0 KB ready to review");
  await w.waitTexts(".insight-card__top strong", ["01", "01", "02"]);
  await w.waitTexts(`${driveRow} .source-copy small`, "5 files indexed locally");
  await w.waitTexts(`${driveRow} .status-pill`, "Connected");
  await w.waitTexts(".source-row:first-child .source-copy", "Choose a folder 0 files in this preview");
  await w.screenshot("drive-scanned-overview");
  ok("Drive scan: 5 files, 2 suggestions, 2 protected");

  // Review the Drive suggestions.
  await w.openView("Review");
  await w.waitTexts('[role="tab"] span', ["2", "1", "1", "2"]);
  await w.waitTexts(".file-row .file-details-trigger strong", ["Budget 2024 - Copy.xlsx", "Empty scan.pdf"]);
  await w.waitTexts(".file-row .file-details-trigger > span:not(.file-badge) > small", ["Google Drive", "Google Drive"]);
  await w.waitTexts(".file-row .reason-cell", [
    "Exact copy Exact duplicate of “Budget 2024.xlsx”.",
    "Empty file This file is empty.",
  ]);
  await w.waitTexts(".evidence-card li", [
    "Both files have the same MD5 checksum.",
    "Both files are 20 KB.",
    "“Budget 2024.xlsx” will be kept.",
  ]);
  await w.chooseTab("Protected");
  await w.waitTexts(".file-row .reason-cell", [
    "Protected Shared or permission-protected",
    "Protected Changed recently — left alone",
  ]);
  await w.waitTexts(".file-row .file-details-trigger strong", ["Team handbook", "Notes this week.txt"]);
  await w.screenshot("drive-review-protected");
  ok("Review lists the Drive suggestions and protections");

  // Select both suggestions, change my mind about one, and move the other to Drive's trash.
  await w.chooseTab("All");
  await w.clickButton("Select Budget 2024 - Copy.xlsx");
  await w.clickButton("Select Empty scan.pdf");
  await w.waitTexts(".selection-bar strong", "2 items selected");
  await w.clickButton("Deselect Empty scan.pdf");
  await w.waitTexts(".selection-bar strong", "1 item selected");
  await w.click(".selection-bar button", "Move to Trash");
  await w.waitTexts('[role="dialog"] h2', "Move 1 item to Trash?");
  await w.waitTexts('[role="dialog"] h2 + p', "These files will remain recoverable from Google Drive Trash.");
  await w.screenshot("drive-confirm");
  await w.clickButton("Move to Trash", '[role="dialog"]');
  await w.toast("Desk cleared — 20.0 KB moved to Trash.");
  await w.waitGone('[role="dialog"]');
  await w.waitTexts(".file-row .file-details-trigger strong", ["Empty scan.pdf"]);
  assert.deepEqual(await google.ask("patched"), ["f-budget-copy"]);
  const states = await google.ask("files");
  assert.deepEqual(
    Object.fromEntries(Object.entries(states).map(([id, file]) => [id, file.trashed])),
    { "f-budget": false, "f-budget-copy": true, "f-empty": false, "f-handbook": false, "f-notes": false },
  );
  await w.openView("History");
  await w.waitTexts(".history-row > div > strong", ["1 items reviewed"]);
  await w.waitTexts(".history-row > strong", ["20.0 KB"]);
  ok("only the confirmed file was set trashed at the fake");

  // Disconnect from the Sources view.
  await w.openView("Sources");
  await w.waitTexts(
    ".source-manage-card--drive p",
    "Connected as ana@example.com. Drive metadata stays on this device.",
  );
  await w.screenshot("drive-sources-connected");
  await w.clickButton("Manage Drive");
  await w.clickButton("Disconnect", '[role="dialog"]');
  await w.toast("Google Drive disconnected and its local scan index was cleared.");
  await w.waitGone('[role="dialog"]');
  await w.waitTexts(".source-manage-card--drive p", "Review Google Docs, PDFs, and uploads alongside local files.");
  await w.waitTexts(".source-manage-card--drive .source-stat", "0 indexed items");
  assert.equal((await google.ask("revoked")).length, 1);
  await w.openView("Overview");
  await w.waitTexts(".hero-copy h1", "0 B ready to review");
  await w.waitTexts(`${driveRow} .source-copy small`, "Add cloud documents to your cleanup map");
  await w.screenshot("drive-disconnected-overview");
  ok("disconnect revokes the token and clears the Drive files");
});

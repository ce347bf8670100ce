// The local cleanup in the real window, as a user does it: start in demo mode, scan a generated
// folder, check the Overview and the Review lists against what the suggestion engine makes of that
// folder, move the safe wins to the freedesktop Trash, then try again with a file that changed on
// disk after it was selected.
//
//   node local_road.mjs <test-host binary> <output folder>
//
// HOME and XDG_DATA_HOME point into the output folder (on disk, never tmpfs), so the Trash is
// <output>/scratch/data/Trash. Screenshots: <output>/NN-step.png.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  realpathSync,
  rmSync,
  statSync,
  truncateSync,
  utimesSync,
  writeFileSync,
  appendFileSync,
} from "node:fs";
import path from "node:path";
import { WindowSession, commandLine, runRoad } from "./webdriver.mjs";

const { binary, outDir } = commandLine();
const day = 86_400_000;
const GiB = 1024 ** 3;
const MiB = 1024 ** 2;

const scratch = path.join(outDir, "scratch");
rmSync(scratch, { recursive: true, force: true });
const home = path.join(scratch, "home");
const dataHome = path.join(scratch, "data");
mkdirSync(home, { recursive: true });
mkdirSync(dataHome, { recursive: true });
mkdirSync(path.join(scratch, "picked-folder"));
const root = realpathSync(path.join(scratch, "picked-folder"));

// The folder: one file for each kind of suggestion, one protected file and one plain file.
const photo = randomBytes(150 * 1024);
const layout = {
  "Pictures/beach.jpg": { content: photo, days: 40 },
  "Backup/beach-2023.jpg": { content: photo, days: 70 }, // exact duplicate; the newer copy stays
  "Downloads/dataset.zip.crdownload": { content: randomBytes(50 * 1024), days: 35 }, // unfinished download
  "Documents/todo.txt": { size: 0, days: 50 }, // empty file
  // A named copy. Files over the 2 GiB checksum limit are compared by size alone (one warning);
  // smaller ones of equal size would be hashed and become exact duplicates instead. Sparse files.
  "Videos/lecture.mkv": { size: 2.5 * GiB, days: 100 },
  "Videos/lecture (1).mkv": { size: 2.5 * GiB, days: 95 },
  "Downloads/ubuntu.iso": { size: 60 * MiB, days: 120 }, // large old download (sparse)
  "Downloads/setup.exe.part": { content: randomBytes(10 * 1024), days: 1 }, // changed recently: protected
  "Documents/notes.md": { content: "# Notes\n".repeat(250), days: 40 }, // nothing to say about it
};
const now = Date.now();
for (const [relative, spec] of Object.entries(layout)) {
  const file = path.join(root, relative);
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, spec.content ?? "");
  if (spec.size) truncateSync(file, spec.size);
  const when = new Date(now - spec.days * day);
  utimesSync(file, when, when);
}
const original = (relative) => path.join(root, relative);

const picks = path.join(scratch, "picks.txt");
writeFileSync(picks, `${root}\n`);

// The Trash as GIO leaves it: the moved files and one .trashinfo each, naming the original path.
function trashContents() {
  const files = path.join(dataHome, "Trash", "files");
  if (!existsSync(files)) return {};
  const out = {};
  for (const name of readdirSync(files).sort()) {
    const info = readFileSync(path.join(dataHome, "Trash", "info", `${name}.trashinfo`), "utf8");
    const lines = info.split("\n");
    assert.equal(lines[0], "[Trash Info]", `${name}.trashinfo header`);
    const pathLine = lines.find((line) => line.startsWith("Path="));
    assert.ok(lines.some((line) => /^DeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/.test(line)), info);
    out[name] = { path: decodeURIComponent(pathLine.slice("Path=".length)), size: statSync(path.join(files, name)).size };
  }
  return out;
}

await runRoad("local road", { outDir }, async (context, ok) => {
  const w = await WindowSession.start({
    binary,
    outDir,
    env: { HOME: home, XDG_DATA_HOME: dataHome, QUILLMERE_TEST_PICKS: picks },
  });
  context.window = w;

  // Demo mode before the first scan.
  await w.waitTexts(".hero-copy h1", "1.5 GB ready to review");
  await w.find(".preview-badge");
  await w.screenshot("demo-overview");
  ok("starts in demo mode");

  // Scan the folder.
  await w.clickButton("Scan a folder");
  await w.toast("Scan complete with 1 unreadable item.");
  await w.waitGone(".preview-badge");
  await w.waitTexts(".hero-copy h1", "2.6 GB ready to review");
  await w.waitTexts(
    ".hero-copy p",
    "Quillmere found 5 files that may be finished with. Nothing leaves without your say.",
  );
  await w.find(".hero-actions button", "Review 5 suggestions");
  await w.waitTexts(".insight-card__top strong", ["02", "03", "01"]);
  await w.waitTexts(".insight-card--green .insight-card__meta", "200 KB easy space");
  await w.waitTexts(".source-row:first-child .source-copy strong", root);
  await w.waitTexts(".source-row:first-child .source-copy small", "9 files scanned just now · 1 unreadable");
  await w.waitTexts(".scan-notice strong", "Some items could not be read");
  await w.waitTexts(
    ".scan-notice div",
    "Some items could not be read 1 item was unreadable, so the review may not include everything in this folder.",
  );
  await w.screenshot("scanned-overview");
  ok("Overview after the scan: 5 suggestions, 2 safe wins, 3 to review, 1 protected, 1 warning");

  // The Review lists.
  await w.clickButton("Review 5 suggestions");
  await w.scrollToTop();
  await w.waitTexts('[role="tab"] span', ["5", "2", "3", "1"]);
  await w.waitTexts(".file-row .file-details-trigger strong", [
    "beach-2023.jpg",
    "dataset.zip.crdownload",
    "todo.txt",
    "lecture (1).mkv",
    "ubuntu.iso",
  ]);
  await w.waitTexts(".file-row .reason-cell", [
    "Exact copy Exact duplicate of “beach.jpg”.",
    "Unfinished download This appears to be a unfinished download.",
    "Empty file This file is empty.",
    "Possible copy Likely copy of “lecture.mkv”.",
    "Old large download Large, old file in Downloads.",
  ]);
  await w.waitTexts(".file-row .size-cell", ["150 KB", "50.0 KB", "0 B", "2.5 GB", "60.0 MB"]);
  await w.waitTexts(".inspector-title h3", "beach-2023.jpg");
  await w.waitTexts(".evidence-card li", [
    "Both files have the same SHA256 checksum.",
    "Both files are 150 KB.",
    "“beach.jpg” will be kept.",
  ]);
  await w.screenshot("review-all");

  await w.click(".file-row .file-details-trigger", "View details for dataset.zip.crdownload");
  await w.waitTexts(".evidence-card li", [
    "The scanner reported this download as partial.",
    "The .crdownload suffix marks a partial download.",
    "Last modified 35 days ago.",
  ]);
  await w.waitTexts(".file-metadata dd", [
    `…/${path.basename(root)}/Downloads/dataset.zip.crdownload`,
    "1 month ago",
    "Local folder",
  ]);

  await w.type(".search-box input", "LECTURE");
  await w.waitTexts(".file-row .file-details-trigger strong", ["lecture (1).mkv"]);
  await w.waitTexts('[role="tab"] span', ["5", "2", "3", "1"]);
  await w.clear(".search-box input");
  await w.chooseTab("Protected");
  await w.waitTexts(".file-row .file-details-trigger strong", ["setup.exe.part"]);
  await w.waitTexts(".file-row .reason-cell", ["Protected Changed recently — left alone"]);
  await w.screenshot("review-protected");
  ok("Review lists: five suggestions in the engine's order with their reasons, one protected file");

  // Select the safe wins and move them to the Trash.
  await w.chooseTab("Safe wins");
  await w.waitTexts(".file-row .file-details-trigger strong", ["beach-2023.jpg", "dataset.zip.crdownload"]);
  await w.clickButton("Select beach-2023.jpg");
  await w.clickButton("Select dataset.zip.crdownload");
  await w.waitTexts(".selection-bar strong", "2 items selected");
  await w.waitTexts(".review-summary", "2 selected 200 KB");
  await w.click(".selection-bar button", "Move to Trash");
  await w.find('[role="dialog"][aria-label="Confirm cleanup"]');
  await w.waitTexts('[role="dialog"] h2', "Move 2 items to Trash?");
  await w.waitTexts('[role="dialog"] .confirm-file-row strong', ["beach-2023.jpg", "dataset.zip.crdownload"]);
  await w.screenshot("confirm-safe-wins");
  await w.clickButton("Move to Trash", '[role="dialog"]');
  await w.toast("Desk cleared — 200 KB moved to Trash.");
  await w.waitGone('[role="dialog"]');
  await w.waitGone(".selection-bar");

  assert.deepEqual(trashContents(), {
    "beach-2023.jpg": { path: original("Backup/beach-2023.jpg"), size: photo.length },
    "dataset.zip.crdownload": { path: original("Downloads/dataset.zip.crdownload"), size: 50 * 1024 },
  });
  for (const relative of Object.keys(layout)) {
    const moved = relative === "Backup/beach-2023.jpg" || relative === "Downloads/dataset.zip.crdownload";
    assert.equal(existsSync(original(relative)), !moved, relative);
  }
  ok("exactly the two safe wins are in the Trash, with .trashinfo files naming their original paths");

  await w.waitTexts('[role="tab"] span', ["3", "0", "3", "1"]);
  await w.waitTexts(".file-row .file-details-trigger strong", []);
  await w.chooseTab("All");
  await w.waitTexts(".file-row .file-details-trigger strong", ["todo.txt", "lecture (1).mkv", "ubuntu.iso"]);
  await w.screenshot("review-after-cleanup");
  await w.openView("History");
  await w.waitTexts(".history-row > div > strong", ["2 items reviewed"]);
  await w.waitTexts(".history-row > strong", ["200 KB"]);
  const [dateLine] = await w.texts(".history-row small");
  assert.doesNotMatch(dateLine, /Preview/);
  await w.screenshot("history-one-entry");
  ok("the moved files left the lists and History shows the cleanup");

  // A selected file changes on disk before the cleanup is confirmed.
  await w.openView("Review");
  await w.clickButton("Select todo.txt");
  await w.clickButton("Select ubuntu.iso");
  await w.waitTexts(".selection-bar strong", "2 items selected");
  appendFileSync(original("Documents/todo.txt"), "buy milk\n");
  await w.click(".selection-bar button", "Move to Trash");
  await w.waitTexts('[role="dialog"] h2', "Move 2 items to Trash?");
  await w.clickButton("Move to Trash", '[role="dialog"]');
  await w.toast("1 item could not be moved and remain selected.", "alert");
  await w.waitGone('[role="dialog"]');
  await w.waitTexts(".file-row .file-details-trigger strong", ["todo.txt", "lecture (1).mkv"]);
  await w.waitTexts(".selection-bar strong", "1 item selected");
  const kept = await w.find(".file-row button", "Deselect todo.txt");
  assert.equal(await w.attribute(kept, "aria-pressed"), "true");
  assert.equal(readFileSync(original("Documents/todo.txt"), "utf8"), "buy milk\n");
  assert.deepEqual(Object.keys(trashContents()), ["beach-2023.jpg", "dataset.zip.crdownload", "ubuntu.iso"]);
  assert.equal(trashContents()["ubuntu.iso"].path, original("Downloads/ubuntu.iso"));
  await w.screenshot("changed-file-stays-selected");
  await w.openView("History");
  await w.waitTexts(".history-row > div > strong", ["1 items reviewed", "2 items reviewed"]);
  await w.waitTexts(".history-row > strong", ["60.0 MB", "200 KB"]);
  await w.screenshot("history-two-entries");
  ok("a file changed after selection stays on disk, counts as failed and remains selected");
});

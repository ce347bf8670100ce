// Times analyzeFiles in Node on generated file lists of 100,000 and 200,000 files: half local
// (with duplicate, copy, download and empty-file groups), half Drive, made from back-end replies by
// the front end's own mappings. Run: npm run bench:engine
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const dayMs = 86_400_000;
const now = Date.parse("2025-06-01T12:00:00.000Z");

// Small deterministic generator, so every run analyses the same lists.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1_664_525) + 1_013_904_223) >>> 0;
    return state / 2 ** 32;
  };
}

function hex(n, width) {
  return n.toString(16).padStart(width, "0");
}

function uuid(next) {
  const part = () => hex(Math.floor(next() * 2 ** 32), 8);
  const a = part() + part() + part() + part();
  return `${a.slice(0, 8)}-${a.slice(8, 12)}-4${a.slice(13, 16)}-a${a.slice(17, 20)}-${a.slice(20, 32)}`;
}

// Back-end ScanFile records of a local scan.
function localFiles(count, next) {
  const files = [];
  const folders = 1000;
  while (files.length < count) {
    const folderIndex = Math.floor(next() * folders);
    const folder = folderIndex % 10 === 0 ? `/home/user/Downloads/batch-${folderIndex}` : `/home/user/Documents/project-${folderIndex}`;
    const stem = `file-${files.length}`;
    const sizeBytes = Math.floor(next() * 200_000_000) + 1;
    const modifiedMs = now - Math.floor(next() * 400 * dayMs);
    const roll = next();
    const add = (name, overrides = {}) =>
      files.push({
        id: uuid(next),
        path: `${folder}/${name}`,
        name,
        extension: name.slice(name.lastIndexOf(".") + 1),
        sizeBytes,
        modifiedMs,
        createdMs: modifiedMs,
        accessedMs: null,
        checksum: null,
        checksumAlgorithm: null,
        ...overrides,
      });
    if (roll < 0.3) {
      // A group of 2 to 4 exact duplicates, one of them named as a copy.
      const checksum = { checksum: hex(files.length, 64), checksumAlgorithm: "sha256" };
      const members = 2 + Math.floor(next() * 3);
      add(`${stem}.pdf`, checksum);
      add(`${stem} (1).pdf`, checksum);
      for (let i = 2; i < members; i += 1) add(`${stem}-${i}.pdf`, checksum);
    } else if (roll < 0.5) {
      // A named copy beside its original, no checksums.
      add(`${stem}.docx`);
      add(next() < 0.5 ? `${stem} - Copy.docx` : `Copy of ${stem}.docx`);
    } else if (roll < 0.55) {
      add(`${stem}.zip.crdownload`);
    } else if (roll < 0.6) {
      add(`${stem}.txt`, { sizeBytes: 0 });
    } else {
      add(`${stem}.bin`);
    }
  }
  return files.slice(0, count);
}

// Back-end DriveScanFile records of a Drive scan.
function driveFiles(count, next) {
  const files = [];
  for (let i = 0; i < count; i += 1) {
    const isDocument = next() < 0.2;
    const duplicate = next() < 0.2;
    const modifiedAt = new Date(now - Math.floor(next() * 400 * dayMs)).toISOString();
    files.push({
      id: uuid(next),
      name: next() < 0.1 ? `drive-${i} (2).pdf` : `drive-${i}.pdf`,
      sizeBytes: isDocument ? 0 : duplicate ? 4096 * (i % 500) + 1 : Math.floor(next() * 50_000_000) + 1,
      modifiedAt,
      createdAt: modifiedAt,
      lastViewedAt: null,
      mimeType: isDocument ? "application/vnd.google-apps.document" : "application/pdf",
      checksum: isDocument ? null : duplicate ? hex(i % 500, 32) : hex(i, 32),
      checksumAlgorithm: isDocument ? null : "md5",
      parentId: `folder-${Math.floor(next() * 2000)}`,
      webViewLink: null,
      canTrash: next() > 0.05,
    });
  }
  return files;
}

// The file list as the interface holds it: the replies pass through JSON, as over the bridge, and
// through the front end's own mappings.
function cleanupFiles(total, records) {
  const next = random(total);
  const scan = { root: "/home/user", files: localFiles(total / 2, next), totalSizeBytes: 0, scannedDirectories: 0, scannedEntries: 0, skippedEntries: 0, truncated: false, warningCount: 0, warningsTruncated: false, warnings: [] };
  const drive = { files: driveFiles(total / 2, next), totalSizeBytes: 0, warningCount: 0, warnings: [], truncated: false };
  const local = records.mapScanResult(JSON.parse(JSON.stringify(scan))).files;
  return [...local, ...records.mapDriveScanResult(JSON.parse(JSON.stringify(drive))).files];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const server = await createServer({ root: webRoot, configFile: false, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
try {
  const { analyzeFiles } = await server.ssrLoadModule("/src/lib/engine.ts");
  const records = await server.ssrLoadModule("/src/lib/records.ts");
  const results = [];
  for (const total of [100_000, 200_000]) {
    const files = cleanupFiles(total, records);
    for (let i = 0; i < 2; i += 1) analyzeFiles(files, { now });
    const times = [];
    let analysis;
    for (let i = 0; i < 11; i += 1) {
      // Each run starts from a collected heap, as one analysis after a change of the list does in
      // the page, so no run pays for the garbage of the one before.
      globalThis.gc?.();
      const start = performance.now();
      analysis = analyzeFiles(files, { now });
      times.push(performance.now() - start);
    }
    const ms = median(times);
    results.push(ms);
    console.log(
      `analyzeFiles ${total.toLocaleString("en")} files: median ${ms.toFixed(1)} ms ` +
        `(min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)}); ` +
        `${analysis.recommendations.length} suggestions, ${analysis.protectedFiles.length} protected`,
    );
  }
  console.log(`ratio 200k/100k: ${(results[1] / results[0]).toFixed(2)}`);
} finally {
  await server.close();
}

// Times analyzeFiles in Node on generated file lists of 100,000 and 200,000 files: half local
// (with duplicate, copy, download and empty-file groups), half Drive. Run: npm run bench:engine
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

function localFiles(count, next) {
  const files = [];
  const folders = 1000;
  while (files.length < count) {
    const folderIndex = Math.floor(next() * folders);
    const folder = folderIndex % 10 === 0 ? `/home/user/Downloads/batch-${folderIndex}` : `/home/user/Documents/project-${folderIndex}`;
    const stem = `file-${files.length}`;
    const size = Math.floor(next() * 200_000_000) + 1;
    const modifiedAt = new Date(now - Math.floor(next() * 400 * dayMs)).toISOString();
    const roll = next();
    const base = { source: "local", sizeBytes: size, modifiedAt, canTrash: true, downloadState: "complete" };
    const add = (name, extra = {}) =>
      files.push({ ...base, id: uuid(next), path: `${folder}/${name}`, name, ...extra });
    if (roll < 0.3) {
      // A group of 2 to 4 exact duplicates, one of them named as a copy.
      const checksum = hex(files.length, 64);
      const members = 2 + Math.floor(next() * 3);
      add(`${stem}.pdf`, { checksum, checksumAlgorithm: "sha256" });
      add(`${stem} (1).pdf`, { checksum, checksumAlgorithm: "sha256" });
      for (let i = 2; i < members; i += 1) add(`${stem}-${i}.pdf`, { checksum, checksumAlgorithm: "sha256" });
    } else if (roll < 0.5) {
      // A named copy beside its original, no checksums.
      add(`${stem}.docx`);
      add(next() < 0.5 ? `${stem} - Copy.docx` : `Copy of ${stem}.docx`);
    } else if (roll < 0.55) {
      add(`${stem}.zip.crdownload`, { downloadState: "partial" });
    } else if (roll < 0.6) {
      add(`${stem}.txt`, { sizeBytes: 0 });
    } else {
      add(`${stem}.bin`);
    }
  }
  return files.slice(0, count);
}

function driveFiles(count, next) {
  const files = [];
  for (let i = 0; i < count; i += 1) {
    const isDocument = next() < 0.2;
    const duplicate = next() < 0.2;
    files.push({
      id: uuid(next),
      source: "google-drive",
      name: next() < 0.1 ? `drive-${i} (2).pdf` : `drive-${i}.pdf`,
      sizeBytes: isDocument ? 0 : duplicate ? 4096 * (i % 500) + 1 : Math.floor(next() * 50_000_000) + 1,
      modifiedAt: new Date(now - Math.floor(next() * 400 * dayMs)).toISOString(),
      canTrash: next() > 0.05,
      mimeType: isDocument ? "application/vnd.google-apps.document" : "application/pdf",
      parentId: `folder-${Math.floor(next() * 2000)}`,
      ...(isDocument ? {} : { checksum: duplicate ? hex(i % 500, 32) : hex(i, 32), checksumAlgorithm: "md5" }),
    });
  }
  return files;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const server = await createServer({ root: webRoot, configFile: false, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
try {
  const { analyzeFiles } = await server.ssrLoadModule("/src/lib/engine.ts");
  const results = [];
  for (const total of [100_000, 200_000]) {
    const next = random(total);
    const files = [...localFiles(total / 2, next), ...driveFiles(total / 2, next)];
    for (let i = 0; i < 2; i += 1) analyzeFiles(files, { now });
    const times = [];
    let analysis;
    for (let i = 0; i < 7; i += 1) {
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

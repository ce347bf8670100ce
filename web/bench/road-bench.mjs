// Times the front end's part of the road from a 100,000-file scan_folder reply to the Overview:
// the local mapping and the analysis, against JSON.parse of the same reply text. "before" is the
// mapping with a date object per time (bench/reference-mapping.ts) and the analysis run twice, once
// in the scan handler and once more for the new list, as the root component did; "now" is the
// current mapping and one analysis. The two alternate in one run. The reply is the one the host's
// road benchmark sends (bench/host/reply_bench.cpp). Run: npm run bench:road
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const count = Number(process.argv[2] ?? 100_000);
const rounds = 9;

function replyText(files) {
  const scanFiles = [];
  let totalSizeBytes = 0;
  for (let i = 0; i < files; i += 1) {
    const name = `holiday-photo-${i}.jpg`;
    const sizeBytes = 1000 + i * 37;
    totalSizeBytes += sizeBytes;
    scanFiles.push({
      id: `3f1c6a2e-8d4b-4c1e-9a7f-${100_000_000_000 + i}`,
      path: `/home/user/Downloads/albums/2024/${name}`,
      name,
      extension: "jpg",
      sizeBytes,
      modifiedMs: 1_700_000_000_000 + i,
      createdMs: 1_690_000_000_000 + i,
      accessedMs: null,
      checksum: i % 3 === 0 ? "a".repeat(64) : null,
      checksumAlgorithm: i % 3 === 0 ? "sha256" : null,
    });
  }
  return JSON.stringify({
    root: "/home/user/Pictures",
    files: scanFiles,
    totalSizeBytes,
    scannedDirectories: 120,
    scannedEntries: files + 120,
    skippedEntries: 0,
    truncated: false,
    warningCount: 0,
    warningsTruncated: false,
    warnings: [],
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timed(work) {
  globalThis.gc?.();
  const start = performance.now();
  const value = work();
  return [performance.now() - start, value];
}

const server = await createServer({ root: webRoot, configFile: false, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
try {
  const { analyzeFiles } = await server.ssrLoadModule("/src/lib/engine.ts");
  const { mapScanResult } = await server.ssrLoadModule("/src/lib/records.ts");
  const { referenceMapScanResult } = await server.ssrLoadModule("/bench/reference-mapping.ts");
  const text = replyText(count);
  const roads = {
    before(reply) {
      const [mapMs, session] = timed(() => referenceMapScanResult(reply));
      const [analysisMs, analysis] = timed(() => {
        analyzeFiles(session.files);
        return analyzeFiles(session.files);
      });
      return { mapMs, analysisMs, analysis };
    },
    now(reply) {
      const [mapMs, session] = timed(() => mapScanResult(reply));
      const [analysisMs, analysis] = timed(() => analyzeFiles(session.files));
      return { mapMs, analysisMs, analysis };
    },
  };
  const samples = { parse: [], before: { map: [], analysis: [] }, now: { map: [], analysis: [] } };
  for (let round = 0; round < rounds + 1; round += 1) {
    const order = round % 2 === 0 ? ["before", "now"] : ["now", "before"];
    for (const name of order) {
      const [parseMs, reply] = timed(() => JSON.parse(text));
      const { mapMs, analysisMs, analysis } = roads[name](reply);
      if (analysis.countsByCategory === undefined) throw new Error("no analysis");
      // The first round warms both up and is not counted.
      if (round === 0) continue;
      samples.parse.push(parseMs);
      samples[name].map.push(mapMs);
      samples[name].analysis.push(analysisMs);
    }
  }
  const parse = median(samples.parse);
  console.log(`scan_folder reply of ${count.toLocaleString("en")} files, ${(text.length / 1e6).toFixed(1)} MB; medians of ${rounds} alternating rounds (ms)`);
  console.log(`JSON.parse: ${parse.toFixed(0)}`);
  for (const name of ["before", "now"]) {
    const map = median(samples[name].map);
    const analysis = median(samples[name].analysis);
    console.log(
      `${name.padEnd(6)} mapScanResult ${map.toFixed(0)} + analyzeFiles ${analysis.toFixed(0)} = ` +
        `${(map + analysis).toFixed(0)} (${((map + analysis) / parse).toFixed(2)}x JSON.parse)`,
    );
  }
} finally {
  await server.close();
}

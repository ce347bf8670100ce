import { describe, expect, it } from "vitest";
import { referenceIsoText, referenceMapScanResult } from "../../bench/reference-mapping";
import { demoFiles } from "./demo-data";
import { scanResultOf } from "./scan-result-fixture";
import { analyzeFiles } from "./engine";
import {
  downloadStateFromName,
  mapDriveScanResult,
  mapScanResult,
  millisToIso,
  type DriveScanFile,
  type ScanFile,
  type ScanResult,
} from "./records";

describe("millisToIso", () => {
  it("writes finite numbers and handles the rest by the flag", () => {
    expect(millisToIso(0)).toBe("1970-01-01T00:00:00.000Z");
    expect(millisToIso(1_717_243_200_123)).toBe("2024-06-01T12:00:00.123Z");
    expect(millisToIso(null)).toBe("");
    expect(millisToIso(Number.NaN)).toBe("");
    expect(millisToIso(null, true)).toBeUndefined();
    expect(millisToIso("12", true)).toBeUndefined();
    expect(millisToIso(5, true)).toBe("1970-01-01T00:00:00.005Z");
  });
});

// The largest distance from 1970 a date can hold, in milliseconds.
const maxDateMs = 8.64e15;

// Small deterministic generator, so every run checks the same values.
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1_664_525) + 1_013_904_223) >>> 0;
    return state / 2 ** 32;
  };
}

// Times of every kind: the ends of the range and just beyond, the year 0 and the years around
// 1970, 9999/10000, leap days and century years, fractions and -0, and random times of every scale.
function variedTimes(count: number): number[] {
  const edges = [
    0, -0, 1, -1, 0.5, -0.5, 1.999, -1.999, 999, 1000, -1000, 86_399_999, 86_400_000, -86_400_000, -86_400_001,
    maxDateMs, -maxDateMs, maxDateMs - 0.5, -maxDateMs + 0.5, maxDateMs + 1, -maxDateMs - 1,
    Date.UTC(0, 0, 1) - 1, Date.UTC(-1, 11, 31, 23, 59, 59, 999), Date.UTC(-271_821, 3, 20),
    Date.UTC(9999, 11, 31, 23, 59, 59, 999), Date.UTC(10_000, 0, 1), Date.UTC(275_760, 8, 13),
    Date.UTC(2000, 1, 29, 12), Date.UTC(1900, 1, 28, 23, 59, 59, 999), Date.UTC(1900, 2, 1),
    Date.UTC(2100, 1, 28), Date.UTC(1600, 1, 29), Date.UTC(1969, 11, 31, 23, 59, 59, 999), 1_717_243_200_123,
    Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY, Number.MAX_VALUE, Number.MIN_VALUE,
  ];
  const next = random(count);
  const times = [...edges];
  const scales = [maxDateMs, 1e14, 1e12, 1e9, 1e3];
  for (let i = 0; times.length < count; i += 1) {
    const scale = scales[i % scales.length];
    const time = (next() * 2 - 1) * scale;
    times.push(i % 2 === 0 ? Math.floor(time) : time);
  }
  return times;
}

describe("millisToIso against the date type", () => {
  it("writes every time as toISOString does and gives no text outside a date's range", () => {
    const mismatches = variedTimes(200_000)
      .filter((time) => millisToIso(time) !== referenceIsoText(time))
      .map((time) => [time, millisToIso(time), referenceIsoText(time)]);
    expect(mismatches).toEqual([]);
  });
});

describe("downloadStateFromName", () => {
  const cases: [string, string][] = [
    ["readings-pack.zip.crdownload", "partial"],
    ["movie.PART", "partial"],
    ["setup.Download", "partial"],
    ["x.partial", "partial"],
    ["notes.partial.txt", "complete"],
    ["file.downloaded", "complete"],
    ["crdownload", "complete"],
  ];
  it.each(cases)("%s is %s", (name, expected) => {
    expect(downloadStateFromName(name)).toBe(expected);
  });
});

const scanFile = (overrides: Partial<ScanFile> = {}): ScanFile => ({
  id: "0b7e1c55-8f7e-4c2a-9a59-3f0e8f1d2a10",
  path: "/home/u/Downloads/a.zip.part",
  name: "a.zip.part",
  extension: "part",
  sizeBytes: 42,
  modifiedMs: 1_717_243_200_000,
  createdMs: null,
  accessedMs: 1_717_243_300_000,
  checksum: null,
  checksumAlgorithm: null,
  ...overrides,
});

describe("local mapping", () => {
  it("maps a scan result into a desktop session", () => {
    const result: ScanResult = {
      root: "/home/u/Downloads",
      files: [scanFile(), scanFile({ id: "b", name: "x.txt", path: "/x.txt", modifiedMs: null, checksum: "ab", checksumAlgorithm: "sha256" })],
      totalSizeBytes: 84,
      scannedDirectories: 1,
      scannedEntries: 3,
      skippedEntries: 1,
      truncated: false,
      warningCount: 1,
      warningsTruncated: false,
      warnings: [{ path: "/home/u/Downloads/locked", message: "Permission denied (os error 13)" }],
    };
    const session = mapScanResult(result);
    expect(session).toEqual({ ...result, files: session.files, runtime: "desktop" });
    expect(session.files[0]).toStrictEqual({
      id: "0b7e1c55-8f7e-4c2a-9a59-3f0e8f1d2a10",
      source: "local",
      path: "/home/u/Downloads/a.zip.part",
      name: "a.zip.part",
      sizeBytes: 42,
      modifiedAt: "2024-06-01T12:00:00.000Z",
      lastOpenedAt: "2024-06-01T12:01:40.000Z",
      downloadState: "partial",
      canTrash: true,
    });
    expect("createdAt" in session.files[0]).toBe(false);
    expect(session.files[1]).toMatchObject({ modifiedAt: "", checksum: "ab", checksumAlgorithm: "sha256", downloadState: "complete" });
    expect(analyzeFiles(session.files).protectedFiles.map((p) => p.reason)).toEqual(["unknown-modified-date"]);
  });
});

const driveFile = (overrides: Partial<DriveScanFile> = {}): DriveScanFile => ({
  id: "d1",
  name: "Essay",
  sizeBytes: 0,
  modifiedAt: "2024-03-01T10:00:00.000Z",
  createdAt: null,
  lastViewedAt: "2024-03-02T10:00:00Z",
  mimeType: "application/vnd.google-apps.document",
  checksum: null,
  checksumAlgorithm: null,
  parentId: "p-1",
  webViewLink: null,
  canTrash: true,
  ...overrides,
});

describe("Drive mapping", () => {
  it("copies the Drive members and leaves out the absent ones", () => {
    const mapped = mapDriveScanResult({ files: [driveFile()], totalSizeBytes: 0, warningCount: 0, warnings: [], truncated: false });
    expect(mapped.files[0]).toStrictEqual({
      id: "d1",
      source: "google-drive",
      name: "Essay",
      sizeBytes: 0,
      modifiedAt: "2024-03-01T10:00:00.000Z",
      lastOpenedAt: "2024-03-02T10:00:00Z",
      canTrash: true,
      mimeType: "application/vnd.google-apps.document",
      parentId: "p-1",
    });
  });

  it("makes every file of a truncated result not trashable and keeps the file's own value otherwise", () => {
    const files = [driveFile({ id: "a", canTrash: true }), driveFile({ id: "b", canTrash: false })];
    const base = { files, totalSizeBytes: 0, warningCount: 2, warnings: ["One file was skipped."] };
    const truncated = mapDriveScanResult({ ...base, truncated: true });
    expect(truncated.files.map((f) => f.canTrash)).toEqual([false, false]);
    expect(truncated).toMatchObject({ truncated: true, warningCount: 2, warnings: ["One file was skipped."] });
    expect("runtime" in truncated).toBe(false);
    const complete = mapDriveScanResult({ ...base, truncated: false });
    expect(complete.files.map((f) => f.canTrash)).toEqual([true, false]);
  });
});


describe("local mapping against the date-object mapping", () => {
  it("gives the same records, member order and analysis for a varied scan", () => {
    const times = variedTimes(6_000);
    const next = random(7);
    const names = ["a.zip.crdownload", "movie.PART", "report.pdf", "report (1).pdf", "report - Copy.pdf", "empty.txt", " x.Download"];
    const checksums = [null, "ab", "AB ", ""];
    const files: ScanFile[] = [];
    for (let i = 0; i < 2_000; i += 1) {
      const pick = <T,>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
      const name = pick(names);
      const time = (): number | null => (next() < 0.15 ? null : pick(times));
      const checksum = pick(checksums);
      files.push({
        id: `id-${i}`,
        path: `/home/u/${i % 3 === 0 ? "Downloads" : `f${i % 7}`}/${name}`,
        name,
        extension: null,
        sizeBytes: pick([0, 42, 52_428_800]),
        // Times near now as well, so that some files are recent and some old.
        modifiedMs: next() < 0.5 ? Date.now() - Math.floor(next() * 400) * 86_400_000 : time(),
        createdMs: time(),
        accessedMs: time(),
        checksum,
        checksumAlgorithm: checksum === null ? null : "sha256",
      });
    }
    const result = scanResultOf(files);
    const mapped = mapScanResult(result);
    const reference = referenceMapScanResult(result);
    expect(JSON.stringify(mapped)).toBe(JSON.stringify(reference));
    expect(mapped).toStrictEqual(reference);
    const now = Date.now();
    const analysis = analyzeFiles(mapped.files, { now });
    expect(analysis.recommendations.length).toBeGreaterThan(100);
    expect(analysis).toStrictEqual(analyzeFiles(reference.files, { now }));
  });
});

// The members of a `CleanupFile` in the order the record lists them.
const memberOrder = [
  "id",
  "source",
  "path",
  "name",
  "sizeBytes",
  "modifiedAt",
  "createdAt",
  "lastOpenedAt",
  "checksum",
  "checksumAlgorithm",
  "downloadState",
  "canTrash",
  "mimeType",
  "parentId",
  "webViewLink",
  "isProtected",
  "driveFileId",
];

describe("member order", () => {
  it("keeps mapped and demo records in the record's member order", () => {
    const local = mapScanResult(
      scanResultOf([
        scanFile({ createdMs: 1, checksum: "ab", checksumAlgorithm: "sha256" }),
        scanFile({ id: "b", name: "b.txt", modifiedMs: null, accessedMs: null }),
      ]),
    ).files;
    const drive = mapDriveScanResult({
      files: [driveFile({ createdAt: "2024-01-01T00:00:00Z", checksum: "cd", checksumAlgorithm: "md5", webViewLink: "https://x" })],
      totalSizeBytes: 0,
      warningCount: 0,
      warnings: [],
      truncated: false,
    }).files;
    for (const file of [...local, ...drive, ...demoFiles]) {
      expect(Object.keys(file), file.id).toEqual(memberOrder.filter((member) => member in file));
    }
  });
});

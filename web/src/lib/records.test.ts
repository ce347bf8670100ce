import { describe, expect, it } from "vitest";
import { demoFiles } from "./demo-data";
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
    const local = mapScanResult({
      root: "/r",
      files: [
        scanFile({ createdMs: 1, checksum: "ab", checksumAlgorithm: "sha256" }),
        scanFile({ id: "b", name: "b.txt", modifiedMs: null, accessedMs: null }),
      ],
      totalSizeBytes: 84,
      scannedDirectories: 1,
      scannedEntries: 2,
      skippedEntries: 0,
      truncated: false,
      warningCount: 0,
      warningsTruncated: false,
      warnings: [],
    }).files;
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

// The local mapping as it was before its dates were written by arithmetic: one date object and
// `toISOString` per time. The equivalence test and the road benchmark hold the current mapping
// against it.

import type { CleanupFile, ScanFile, ScanResult, ScanSession } from "../src/lib/records";

function referenceMillisToIso(value: unknown, optional: boolean): string | undefined {
  if (typeof value === "number" && Number.isFinite(value)) {
    const date = new Date(value);
    if (!Number.isNaN(date.getTime())) return date.toISOString();
  }
  return optional ? undefined : "";
}

export const referenceIsoText = (value: unknown): string => referenceMillisToIso(value, false)!;

function setPresent<K extends keyof CleanupFile>(record: CleanupFile, key: K, value: CleanupFile[K] | null | undefined) {
  if (value !== null && value !== undefined) record[key] = value;
}

function referenceMapScanFile(file: ScanFile): CleanupFile {
  const record = {
    id: file.id,
    source: "local",
    path: file.path,
    name: file.name,
    sizeBytes: file.sizeBytes,
    modifiedAt: referenceMillisToIso(file.modifiedMs, false),
  } as CleanupFile;
  setPresent(record, "createdAt", referenceMillisToIso(file.createdMs, true));
  setPresent(record, "lastOpenedAt", referenceMillisToIso(file.accessedMs, true));
  setPresent(record, "checksum", file.checksum);
  setPresent(record, "checksumAlgorithm", file.checksumAlgorithm);
  record.downloadState = /\.(crdownload|part|partial|download)$/i.test(file.name) ? "partial" : "complete";
  record.canTrash = true;
  return record;
}

export function referenceMapScanResult(result: ScanResult): ScanSession {
  return { ...result, files: result.files.map(referenceMapScanFile), runtime: "desktop" };
}

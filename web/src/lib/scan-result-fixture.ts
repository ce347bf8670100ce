import type { ScanFile, ScanResult } from "./records";

// A clean, complete scan of `files` for tests; `extra` overrides any member.
export function scanResultOf(files: ScanFile[], extra: Partial<ScanResult> = {}): ScanResult {
  return {
    root: "/home/sam/Downloads",
    files,
    totalSizeBytes: files.reduce((sum, file) => sum + file.sizeBytes, 0),
    scannedDirectories: 1,
    scannedEntries: files.length,
    skippedEntries: 0,
    truncated: false,
    warningCount: 0,
    warningsTruncated: false,
    warnings: [],
    ...extra,
  };
}

// The front end's own records and the back end's reply records, with the two mappings that turn
// scan replies into `CleanupFile` records.

export type FileSource = "local" | "google-drive";

export type DownloadState = "complete" | "partial" | "failed";

/** One file of the current list, whatever its origin. Optional members are absent, never null. */
export interface CleanupFile {
  id: string;
  source: FileSource;
  path?: string;
  name: string;
  sizeBytes: number;
  /** ISO text; the empty text when the source gave no time. */
  modifiedAt: string;
  createdAt?: string;
  lastOpenedAt?: string;
  checksum?: string;
  checksumAlgorithm?: string;
  downloadState?: DownloadState;
  canTrash: boolean;
  mimeType?: string;
  parentId?: string;
  webViewLink?: string;
  isProtected?: boolean;
  /** Carried by the Drive demo records only; nothing reads it. */
  driveFileId?: string;
}

export type ScanRuntime = "desktop" | "browser";

export interface ScanWarning {
  path: string;
  message: string;
}

/** The last local scan as the root component keeps it: the scan's figures with its files mapped. */
export interface ScanSession extends Omit<ScanResult, "files"> {
  files: CleanupFile[];
  runtime: ScanRuntime;
}

export interface HistoryEntry {
  id: string;
  count: number;
  bytes: number;
  date: string;
  demo: boolean;
}

export type ToastKind = "info" | "success" | "error";

export interface Toast {
  message: string;
  kind: ToastKind;
}

export type ViewId = "overview" | "review" | "sources" | "history" | "settings";

export type ReviewFilter = "all" | "safe-win" | "review" | "protected";

export type SortMode = "recommended" | "largest" | "smallest" | "newest" | "oldest" | "name" | "type";

// Engine vocabulary and results (computed by engine.ts).

export type CleanupCategory =
  | "exact-duplicate"
  | "incomplete-download"
  | "empty-file"
  | "copy-variant"
  | "old-large-download";

export type ReviewBucket = "safe-win" | "review";

export type Confidence = "high" | "medium";

export type ProtectionReason = "user-protected" | "not-trashable" | "unknown-modified-date" | "recent";

export interface Recommendation {
  id: string;
  file: CleanupFile;
  category: CleanupCategory;
  confidence: Confidence;
  reviewBucket: ReviewBucket;
  reclaimableBytes: number;
  reason: string;
  evidence: string[];
  relatedFileId?: string;
}

export interface ProtectedFile {
  file: CleanupFile;
  reason: ProtectionReason;
}

export interface CleanupAnalysis {
  recommendations: Recommendation[];
  protectedFiles: ProtectedFile[];
  totalReclaimableBytes: number;
  countsByCategory: Record<CleanupCategory, number>;
}

// Records of the back end's replies, as decoded from JSON.

export interface ScanFile {
  id: string;
  path: string;
  name: string;
  extension: string | null;
  sizeBytes: number;
  modifiedMs: number | null;
  createdMs: number | null;
  accessedMs: number | null;
  checksum: string | null;
  checksumAlgorithm: string | null;
}

export interface ScanResult {
  root: string;
  files: ScanFile[];
  totalSizeBytes: number;
  scannedDirectories: number;
  scannedEntries: number;
  skippedEntries: number;
  truncated: boolean;
  warningCount: number;
  warningsTruncated: boolean;
  warnings: ScanWarning[];
}

export interface TrashFailure {
  id: string;
  message: string;
}

export interface TrashResult {
  trashedIds: string[];
  failed: TrashFailure[];
}

export interface GoogleDriveAccount {
  displayName?: string;
  emailAddress?: string;
  photoLink?: string;
}

export interface GoogleDriveStatus {
  configured: boolean;
  connected: boolean;
  account?: GoogleDriveAccount;
  message?: string;
}

export interface DriveScanFile {
  id: string;
  name: string;
  sizeBytes: number;
  modifiedAt: string;
  createdAt: string | null;
  lastViewedAt: string | null;
  mimeType: string | null;
  checksum: string | null;
  checksumAlgorithm: string | null;
  parentId: string | null;
  webViewLink: string | null;
  canTrash: boolean;
}

export interface DriveScanResult {
  files: DriveScanFile[];
  totalSizeBytes: number;
  warningCount: number;
  warnings: string[];
  truncated: boolean;
}

/** A Drive scan reply with its files mapped; what `scanDrive` yields. */
export interface MappedDriveScanResult {
  files: CleanupFile[];
  totalSizeBytes: number;
  warningCount: number;
  warnings: string[];
  truncated: boolean;
}

// Conversions and mappings.

/**
 * The ISO text of `value` milliseconds after 1970 when it is a finite number; otherwise
 * absent when `optional` is true, else the empty text.
 */
export function millisToIso(value: unknown): string;
export function millisToIso(value: unknown, optional: false): string;
export function millisToIso(value: unknown, optional: true): string | undefined;
export function millisToIso(value: unknown, optional = false): string | undefined {
  if (typeof value === "number" && Number.isFinite(value)) {
    const date = new Date(value);
    // Outside the range a date can hold there is no text to give.
    if (!Number.isNaN(date.getTime())) return date.toISOString();
  }
  return optional ? undefined : "";
}

// The same suffix test as the engine's, kept here so the bridge does not depend on the engine.
const partialSuffix = /\.(crdownload|part|partial|download)$/i;

export function downloadStateFromName(name: string): DownloadState {
  return partialSuffix.test(name) ? "partial" : "complete";
}

// Optional members are added only when present, so the records never carry them at all, and each
// member is added in the record's own order (the required `canTrash` after the optional ones before
// it). Adding rather than deleting keeps the records in the engine's fast object layout.
function setPresent<K extends keyof CleanupFile>(
  record: CleanupFile,
  key: K,
  value: CleanupFile[K] | null | undefined,
): void {
  if (value !== null && value !== undefined) record[key] = value;
}

export function mapScanFile(file: ScanFile): CleanupFile {
  const record: CleanupFile = {
    id: file.id,
    source: "local",
    path: file.path,
    name: file.name,
    sizeBytes: file.sizeBytes,
    modifiedAt: millisToIso(file.modifiedMs),
  } as CleanupFile;
  setPresent(record, "createdAt", millisToIso(file.createdMs, true));
  setPresent(record, "lastOpenedAt", millisToIso(file.accessedMs, true));
  setPresent(record, "checksum", file.checksum);
  setPresent(record, "checksumAlgorithm", file.checksumAlgorithm);
  record.downloadState = downloadStateFromName(file.name);
  record.canTrash = true;
  return record;
}

/** The local mapping: a `ScanResult` from the back end becomes the `ScanSession`. */
export function mapScanResult(result: ScanResult): ScanSession {
  return { ...result, files: result.files.map(mapScanFile), runtime: "desktop" };
}

export function mapDriveScanFile(file: DriveScanFile, truncated: boolean): CleanupFile {
  const record: CleanupFile = {
    id: file.id,
    source: "google-drive",
    name: file.name,
    sizeBytes: file.sizeBytes,
    modifiedAt: file.modifiedAt,
  } as CleanupFile;
  setPresent(record, "createdAt", file.createdAt);
  setPresent(record, "lastOpenedAt", file.lastViewedAt);
  setPresent(record, "checksum", file.checksum);
  setPresent(record, "checksumAlgorithm", file.checksumAlgorithm);
  // An incomplete listing must not let any of its files be moved.
  record.canTrash = truncated ? false : file.canTrash;
  setPresent(record, "mimeType", file.mimeType);
  setPresent(record, "parentId", file.parentId);
  setPresent(record, "webViewLink", file.webViewLink);
  return record;
}

/** The Drive mapping: the reply's files become `CleanupFile` records, the rest passes through. */
export function mapDriveScanResult(result: DriveScanResult): MappedDriveScanResult {
  return { ...result, files: result.files.map((file) => mapDriveScanFile(file, result.truncated)) };
}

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

// The largest distance from 1970 in milliseconds that a date can hold.
const maxDateMs = 8.64e15;
const dayMs = 86_400_000;

// Years before 0 and after 9999 are written with a sign and six digits, as the platform's date type
// writes them.
function expandedYearText(year: number): string {
  return (year < 0 ? "-" : "+") + String(Math.abs(year)).padStart(6, "0");
}

const zero = 0x30;

// The ISO text of a whole number of milliseconds within the range of a date, computed with integer
// arithmetic on the proleptic Gregorian calendar (years counted from March, so that the leap day
// ends a year) instead of a date object per call. The text is made in one piece from its character
// codes, so the engine reads it without first joining pieces of a concatenation.
function isoTextOf(ms: number): string {
  const days = Math.floor(ms / dayMs);
  let rest = ms - days * dayMs;
  const shifted = days + 719_468;
  const era = Math.floor(shifted / 146_097);
  const dayOfEra = shifted - era * 146_097;
  const yearOfEra = Math.floor(
    (dayOfEra - Math.floor(dayOfEra / 1460) + Math.floor(dayOfEra / 36_524) - Math.floor(dayOfEra / 146_096)) / 365,
  );
  const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
  const monthFromMarch = Math.floor((5 * dayOfYear + 2) / 153);
  const day = dayOfYear - Math.floor((153 * monthFromMarch + 2) / 5) + 1;
  const month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const hour = Math.floor(rest / 3_600_000);
  rest -= hour * 3_600_000;
  const minute = Math.floor(rest / 60_000);
  rest -= minute * 60_000;
  const second = Math.floor(rest / 1000);
  rest -= second * 1000;
  const expanded = year < 0 || year > 9999;
  const shortYear = expanded ? 0 : year;
  const text = String.fromCharCode(
    zero + ((shortYear / 1000) | 0),
    zero + (((shortYear / 100) | 0) % 10),
    zero + (((shortYear / 10) | 0) % 10),
    zero + (shortYear % 10),
    0x2d,
    zero + ((month / 10) | 0),
    zero + (month % 10),
    0x2d,
    zero + ((day / 10) | 0),
    zero + (day % 10),
    0x54,
    zero + ((hour / 10) | 0),
    zero + (hour % 10),
    0x3a,
    zero + ((minute / 10) | 0),
    zero + (minute % 10),
    0x3a,
    zero + ((second / 10) | 0),
    zero + (second % 10),
    0x2e,
    zero + ((rest / 100) | 0),
    zero + (((rest / 10) | 0) % 10),
    zero + (rest % 10),
    0x5a,
  );
  return expanded ? expandedYearText(year) + text.slice(4) : text;
}

/**
 * The ISO text of `value` milliseconds after 1970 when it is a finite number; otherwise
 * absent when `optional` is true, else the empty text. A fraction of a millisecond is cut off
 * toward zero, and a time outside the range a date can hold has no text.
 */
export function millisToIso(value: unknown): string;
export function millisToIso(value: unknown, optional: false): string;
export function millisToIso(value: unknown, optional: true): string | undefined;
export function millisToIso(value: unknown, optional = false): string | undefined {
  if (typeof value === "number" && value >= -maxDateMs && value <= maxDateMs) {
    // Adding 0 turns the -0 of a cut fraction into 0.
    return isoTextOf(Math.trunc(value) + 0);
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

// Each member is stored by name, in the record's own order, and optional members only when
// present: the records never carry an absent member at all and all share a few object layouts.
export function mapScanFile(file: ScanFile): CleanupFile {
  const record = {
    id: file.id,
    source: "local",
    path: file.path,
    name: file.name,
    sizeBytes: file.sizeBytes,
    modifiedAt: millisToIso(file.modifiedMs),
  } as CleanupFile;
  const createdAt = millisToIso(file.createdMs, true);
  if (createdAt !== undefined) record.createdAt = createdAt;
  const lastOpenedAt = millisToIso(file.accessedMs, true);
  if (lastOpenedAt !== undefined) record.lastOpenedAt = lastOpenedAt;
  const { checksum, checksumAlgorithm } = file;
  if (checksum !== null && checksum !== undefined) record.checksum = checksum;
  if (checksumAlgorithm !== null && checksumAlgorithm !== undefined) record.checksumAlgorithm = checksumAlgorithm;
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

// The cleanup suggestion engine: a pure computation over the file list and one instant. It decides
// which files are protected, finds five kinds of finished-with files, gives each file at most one
// suggestion with its reason and evidence, and orders the suggestions for review.
//
// One walk over the list learns what every file needs and collects the checksum buckets and the
// single-file suggestions; the duplicate and copy passes then work on small groups, and sorting
// happens only inside groups and once at the end, so the work grows linearly with the list.

import type {
  CleanupAnalysis,
  CleanupCategory,
  CleanupFile,
  Confidence,
  ProtectedFile,
  ProtectionReason,
  Recommendation,
  ReviewBucket,
} from "./records";

export type {
  CleanupAnalysis,
  CleanupCategory,
  Confidence,
  ProtectedFile,
  ProtectionReason,
  Recommendation,
  ReviewBucket,
} from "./records";

export const dayMs = 86_400_000;

export interface AnalysisOptions {
  /** Milliseconds since 1970, or a date text. */
  now?: number | string;
  recentFileAgeDays?: number;
  oldDownloadAgeDays?: number;
  largeFileThresholdBytes?: number;
}

export interface NormalizedAnalysisOptions {
  nowMs: number;
  recentFileAgeDays: number;
  oldDownloadAgeDays: number;
  largeFileThresholdBytes: number;
}

export const defaultAnalysisOptions: Readonly<Omit<NormalizedAnalysisOptions, "nowMs">> = Object.freeze({
  recentFileAgeDays: 30,
  oldDownloadAgeDays: 90,
  largeFileThresholdBytes: 52_428_800,
});

export const categoryWeights: Readonly<Record<CleanupCategory, number>> = Object.freeze({
  "exact-duplicate": 5,
  "incomplete-download": 4,
  "empty-file": 3,
  "copy-variant": 2,
  "old-large-download": 1,
});

export const categoryOrder: readonly CleanupCategory[] = Object.freeze([
  "exact-duplicate",
  "incomplete-download",
  "empty-file",
  "copy-variant",
  "old-large-download",
]);

const categoryConfidence: Readonly<Record<CleanupCategory, Confidence>> = {
  "exact-duplicate": "high",
  "incomplete-download": "high",
  "empty-file": "medium",
  "copy-variant": "medium",
  "old-large-download": "medium",
};

const confidenceBucket: Readonly<Record<Confidence, ReviewBucket>> = { high: "safe-win", medium: "review" };

export const partialDownloadPattern = /\.(crdownload|part|partial|download)$/i;

export const googleAppsMimePrefix = "application/vnd.google-apps.";

// Copy-name patterns, tried in this order on a name's stem. White space is any Unicode white space.
const copyNumberPattern = /^(.*?)\p{White_Space}+\([0-9]+\)$/su;
const copyWordPattern = /^(.*?)(?:\p{White_Space}+-\p{White_Space}+|\p{White_Space}+)copy(?:\p{White_Space}+[0-9]+)?$/isu;
const copyOfPattern = /^copy of\p{White_Space}+(.+)$/isu;
const copyPatterns = [copyNumberPattern, copyWordPattern, copyOfPattern];

// The platform's locale-aware text comparison with the default locale and options.
function compareText(a: string, b: string): number {
  return a.localeCompare(b);
}

// Small functions

// The Unicode White_Space characters; all lie in the Basic Multilingual Plane.
function isWhiteSpace(code: number): boolean {
  return (
    (code >= 9 && code <= 13) ||
    code === 32 ||
    code === 0x85 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000
  );
}

function trimWhiteSpace(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isWhiteSpace(text.charCodeAt(start))) start += 1;
  while (end > start && isWhiteSpace(text.charCodeAt(end - 1))) end -= 1;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

// A stem text[0, end) can match a copy pattern only when it starts with "c", ends with ")" or "y",
// or ends with "y", white space and digits; the test spares most names the regular expressions.
function mayHaveCopyPattern(text: string, end: number): boolean {
  if ((text.charCodeAt(0) | 0x20) === 0x63) return true;
  let at = end - 1;
  const last = text.charCodeAt(at);
  if (last === 0x29 || (last | 0x20) === 0x79) return true;
  if (!isDigit(last)) return false;
  while (at > 0 && isDigit(text.charCodeAt(at))) at -= 1;
  if (!isWhiteSpace(text.charCodeAt(at))) return false;
  while (at > 0 && isWhiteSpace(text.charCodeAt(at))) at -= 1;
  return (text.charCodeAt(at) | 0x20) === 0x79;
}

/** The floor of a finite number above 0; 0 for anything else. */
export function safeSize(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

export function nonNegativeOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : fallback;
}

export function normalizedChecksum(file: CleanupFile): string | undefined {
  if (typeof file.checksum !== "string") return undefined;
  const checksum = trimWhiteSpace(file.checksum).toLowerCase();
  return checksum === "" ? undefined : checksum;
}

// The value of the two digits at text[at, at + 2); -1 when either is not a digit.
function twoDigitsAt(text: string, at: number): number {
  const high = text.charCodeAt(at) - 0x30;
  const low = text.charCodeAt(at + 1) - 0x30;
  return low < 0 || low > 9 || high < 0 || high > 9 ? -1 : high * 10 + low;
}

// The exact form the front end writes, YYYY-MM-DDTHH:mm:ss.sssZ, read without the general parser;
// undefined for any other text or any date it cannot vouch for, which then goes to parseIsoDateTime.
function parseCanonicalIso(text: string): number | undefined {
  if (
    text.length !== 24 ||
    text.charCodeAt(4) !== 0x2d ||
    text.charCodeAt(7) !== 0x2d ||
    text.charCodeAt(10) !== 0x54 ||
    text.charCodeAt(13) !== 0x3a ||
    text.charCodeAt(16) !== 0x3a ||
    text.charCodeAt(19) !== 0x2e ||
    text.charCodeAt(23) !== 0x5a
  ) {
    return undefined;
  }
  const century = twoDigitsAt(text, 0);
  const yearInCentury = twoDigitsAt(text, 2);
  const month = twoDigitsAt(text, 5);
  const day = twoDigitsAt(text, 8);
  const hour = twoDigitsAt(text, 11);
  const minute = twoDigitsAt(text, 14);
  const second = twoDigitsAt(text, 17);
  const tenths = twoDigitsAt(text, 20);
  const thousandths = text.charCodeAt(22) - 0x30;
  if (century < 1 || yearInCentury < 0 || month < 1 || month > 12 || day < 1 || day > 28) return undefined;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return undefined;
  if (tenths < 0 || thousandths < 0 || thousandths > 9) return undefined;
  const days = daysSinceEpoch(century * 100 + yearInCentury, month, day);
  return days * dayMs + ((hour * 60 + minute) * 60 + second) * 1000 + tenths * 10 + thousandths;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (years counted from
// March, so that the leap day ends a year), computed without a call into the date library.
function daysSinceEpoch(year: number, month: number, day: number): number {
  const marchYear = month <= 2 ? year - 1 : year;
  const era = Math.floor(marchYear / 400);
  const yearOfEra = marchYear - era * 400;
  const dayOfYear = Math.floor((153 * (month > 2 ? month - 3 : month + 9) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

// ISO 8601 date-time text: a calendar date, "T", hours and minutes, optional seconds and fraction,
// and an optional zone (Z or an offset). Dates alone and free-form texts such as "June 1, 2024" are
// not date-times, whatever the platform's lenient parser makes of them.
const isoDateTimePattern = /^(?:\d{4}|[+-]\d{6})-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})?$/;

/** Milliseconds since 1970 of an ISO 8601 date-time text; NaN for any other text or an impossible date. */
export function parseIsoDateTime(text: string): number {
  return isoDateTimePattern.test(text) ? Date.parse(text) : Number.NaN;
}

/** The modification time in milliseconds since 1970; minus infinity when it does not parse. */
export function modifiedTimeMs(file: CleanupFile): number {
  const text = file.modifiedAt;
  const time = typeof text === "string" ? (parseCanonicalIso(text) ?? parseIsoDateTime(text)) : Number.NaN;
  return Number.isNaN(time) ? -Infinity : time;
}

function wholeDaysBetween(timeMs: number, nowMs: number): number {
  return Math.max(0, Math.floor((nowMs - timeMs) / dayMs));
}

export function ageInDays(file: CleanupFile, nowMs: number): number {
  return wholeDaysBetween(modifiedTimeMs(file), nowMs);
}

export function normalizeName(text: string): string {
  return trimWhiteSpace(text).toLowerCase();
}

export function splitExtension(name: string): { stem: string; extension: string } {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return { stem: name, extension: "" };
  return { stem: name.slice(0, dot), extension: name.slice(dot) };
}

/** Files are in the same folder exactly when their keys are equal. */
export function folderKey(file: CleanupFile): string {
  if (file.source === "google-drive") return `drive:${file.parentId ?? "root"}`;
  const path = (file.path ?? "").replaceAll("\\", "/");
  const slash = path.lastIndexOf("/");
  return `local:${slash < 0 ? "" : path.slice(0, slash).toLowerCase()}`;
}

function isSeparator(code: number): boolean {
  return code === 0x2f || code === 0x5c;
}

/** True when any piece of the path between slashes or backslashes is "downloads" in any case. */
export function isInDownloadsFolder(path: string | undefined): boolean {
  if (path === undefined || path.length < 9) return false;
  const lower = path.toLowerCase();
  for (let at = lower.indexOf("downloads"); at >= 0; at = lower.indexOf("downloads", at + 1)) {
    const end = at + 9;
    const startsPiece = at === 0 || isSeparator(lower.charCodeAt(at - 1));
    if (startsPiece && (end === lower.length || isSeparator(lower.charCodeAt(end)))) return true;
  }
  return false;
}

export function isGoogleAppsDocument(file: CleanupFile): boolean {
  return file.source === "google-drive" && (file.mimeType?.startsWith(googleAppsMimePrefix) ?? false);
}

/** The name a copy was made from ("Report - Copy (2).docx" gives "Report - Copy.docx"), if any. */
export function originalNameForCopy(name: string): string | undefined {
  const trimmed = trimWhiteSpace(name);
  const dot = trimmed.lastIndexOf(".");
  if (!mayHaveCopyPattern(trimmed, dot <= 0 ? trimmed.length : dot)) return undefined;
  const { stem, extension } = splitExtension(trimmed);
  for (const pattern of copyPatterns) {
    const match = pattern.exec(stem);
    if (match === null) continue;
    const base = trimWhiteSpace(match[1]);
    if (base !== "") return base + extension;
  }
  return undefined;
}

export function hasCopyNamePattern(name: string): boolean {
  return originalNameForCopy(name) !== undefined;
}

/** Size text inside evidence sentences: bytes below 1 KB, else KB to TB. */
export function formatEvidenceBytes(value: unknown): string {
  const size = safeSize(value);
  if (size < 1024) return `${size} ${size === 1 ? "byte" : "bytes"}`;
  const units = ["KB", "MB", "GB", "TB"];
  let scaled = size / 1024;
  let unit = 0;
  while (scaled >= 1024 && unit < units.length - 1) {
    scaled /= 1024;
    unit += 1;
  }
  return `${scaled.toFixed(scaled >= 10 ? 0 : 1)} ${units[unit]}`;
}

// Options

function parseNow(now: unknown): number {
  if (typeof now === "string") return parseIsoDateTime(now);
  if (typeof now === "number") return now;
  return Number.NaN;
}

export function normalizeAnalysisOptions(options: AnalysisOptions = {}): NormalizedAnalysisOptions {
  const now = parseNow(options.now);
  return {
    nowMs: Number.isFinite(now) ? now : Date.now(),
    recentFileAgeDays: nonNegativeOr(options.recentFileAgeDays, defaultAnalysisOptions.recentFileAgeDays),
    oldDownloadAgeDays: nonNegativeOr(options.oldDownloadAgeDays, defaultAnalysisOptions.oldDownloadAgeDays),
    largeFileThresholdBytes: nonNegativeOr(
      options.largeFileThresholdBytes,
      defaultAnalysisOptions.largeFileThresholdBytes,
    ),
  };
}

// Protection and keeper priority

function protectionFor(
  file: CleanupFile,
  timeMs: number,
  options: NormalizedAnalysisOptions,
): ProtectionReason | undefined {
  if (file.isProtected === true) return "user-protected";
  if (file.canTrash === false) return "not-trashable";
  if (timeMs === -Infinity) return "unknown-modified-date";
  if (options.nowMs - timeMs < options.recentFileAgeDays * dayMs) return "recent";
  return undefined;
}

export function findProtectionReason(
  file: CleanupFile,
  options: NormalizedAnalysisOptions,
): ProtectionReason | undefined {
  return protectionFor(file, modifiedTimeMs(file), options);
}

export function protectionRank(reason: ProtectionReason | undefined): number {
  switch (reason) {
    case "user-protected":
    case "not-trashable":
      return 3;
    case "recent":
      return 2;
    case "unknown-modified-date":
      return 1;
    default:
      return 0;
  }
}

// Recommendations

function recommend(
  file: CleanupFile,
  category: CleanupCategory,
  reason: string,
  evidence: string[],
  relatedFileId?: string,
): Recommendation {
  const confidence = categoryConfidence[category];
  const recommendation: Recommendation = {
    id: `${category}:${file.id}`,
    file,
    category,
    confidence,
    reviewBucket: confidenceBucket[confidence],
    reclaimableBytes: category === "empty-file" ? 0 : safeSize(file.sizeBytes),
    reason,
    evidence,
  };
  if (relatedFileId !== undefined) recommendation.relatedFileId = relatedFileId;
  return recommendation;
}

function checksumSentence(algorithm: string | undefined): string {
  return `Both files have the same ${(algorithm ?? "checksum").toUpperCase()} checksum.`;
}

/** The suggestion for an unfinished local download; undefined when the file is not one. */
export function incompleteDownloadRecommendation(file: CleanupFile, nowMs: number): Recommendation | undefined {
  if (file.source !== "local" || file.downloadState === "complete") return undefined;
  const reported = file.downloadState === "partial" || file.downloadState === "failed";
  const suffix = partialDownloadPattern.exec(file.name);
  if (!reported && suffix === null) return undefined;
  const evidence: string[] = [];
  if (reported) evidence.push(`The scanner reported this download as ${file.downloadState}.`);
  if (suffix !== null) evidence.push(`The .${suffix[1]} suffix marks a partial download.`);
  evidence.push(`Last modified ${ageInDays(file, nowMs)} days ago.`);
  const kind = file.downloadState === "failed" ? "failed" : "unfinished";
  return recommend(file, "incomplete-download", `This appears to be a ${kind} download.`, evidence);
}

export function emptyFileRecommendation(file: CleanupFile, nowMs: number): Recommendation | undefined {
  if (safeSize(file.sizeBytes) !== 0 || isGoogleAppsDocument(file)) return undefined;
  return recommend(file, "empty-file", "This file is empty.", [
    "Its reported size is 0 bytes.",
    `It was last modified ${ageInDays(file, nowMs)} days ago.`,
  ]);
}

/** A different file of the same size whose checksum, if both have one, is the same. */
export function isCopyCandidate(file: CleanupFile, candidate: CleanupFile): boolean {
  if (candidate.id === file.id || safeSize(candidate.sizeBytes) !== safeSize(file.sizeBytes)) return false;
  const ours = normalizedChecksum(file);
  const theirs = normalizedChecksum(candidate);
  return ours === undefined || theirs === undefined || ours === theirs;
}

function copyVariantRecommendation(file: CleanupFile, base: CleanupFile): Recommendation {
  return recommend(
    file,
    "copy-variant",
    `Likely copy of “${base.name}”.`,
    [
      "Its name uses a common copy-number pattern.",
      file.source === "google-drive"
        ? "A same-sized file with the original name exists in the same Drive folder."
        : "A same-sized file with the original name exists in the same folder.",
      "Review this item because named copies can contain intentional revisions.",
    ],
    base.id,
  );
}

export function oldLargeDownloadRecommendation(
  file: CleanupFile,
  options: NormalizedAnalysisOptions,
): Recommendation | undefined {
  return oldLargeDownloadAt(file, safeSize(file.sizeBytes), modifiedTimeMs(file), options);
}

// The same test for a file whose size and time the walk already knows.
function oldLargeDownloadAt(
  file: CleanupFile,
  size: number,
  timeMs: number,
  options: NormalizedAnalysisOptions,
): Recommendation | undefined {
  if (file.source !== "local" || size < options.largeFileThresholdBytes) return undefined;
  const days = wholeDaysBetween(timeMs, options.nowMs);
  if (days < options.oldDownloadAgeDays || !isInDownloadsFolder(file.path)) return undefined;
  return recommend(file, "old-large-download", "Large, old file in Downloads.", [
    `It uses ${formatEvidenceBytes(file.sizeBytes)}.`,
    `It was last modified ${days} days ago.`,
    "It is in a Downloads folder.",
  ]);
}

/**
 * The recommendations of one analysis by the file's position in the list, with the positions in
 * the order in which they first received one. File ids are unique within a list, so a position
 * stands for its file's id.
 */
export interface RecommendationMap {
  byIndex: (Recommendation | undefined)[];
  order: number[];
}

export function newRecommendationMap(count: number): RecommendationMap {
  return { byIndex: new Array<Recommendation | undefined>(count).fill(undefined), order: [] };
}

/**
 * Stores a recommendation for the file at `index` unless it already holds one of equal or higher
 * weight; a replaced recommendation keeps the place of the first.
 */
export function putRecommendation(map: RecommendationMap, index: number, recommendation: Recommendation): void {
  const stored = map.byIndex[index];
  if (stored === undefined) {
    map.byIndex[index] = recommendation;
    map.order.push(index);
  } else if (categoryWeights[recommendation.category] > categoryWeights[stored.category]) {
    map.byIndex[index] = recommendation;
  }
}

/** Final order: high confidence, then weight, then size, then name; ties keep their order. */
export function compareRecommendations(a: Recommendation, b: Recommendation): number {
  if (a.confidence !== b.confidence) return a.confidence === "high" ? -1 : 1;
  const weight = categoryWeights[b.category] - categoryWeights[a.category];
  if (weight !== 0) return weight;
  if (a.reclaimableBytes !== b.reclaimableBytes) return b.reclaimableBytes - a.reclaimableBytes;
  return compareText(a.file.name, b.file.name);
}

// One walk over the list

/** Suggestions made during the walk, stored later so that every pass stores in its turn. */
export interface HeldRecommendations {
  indexes: number[];
  recommendations: Recommendation[];
}

/**
 * What one analysis learns in its single walk over the list, by the file's position: time,
 * protection and size of every file; the checksum buckets of the duplicate pass; the suggestions of
 * the unfinished-download, empty-file and old-download passes, held back so that they are stored in
 * pass order; the files named as copies with their normalised base names; and (computed on first
 * use) each file's base name, null when its name has no copy pattern.
 */
export interface AnalysisFacts {
  files: readonly CleanupFile[];
  options: NormalizedAnalysisOptions;
  timeMs: Float64Array;
  protection: (ProtectionReason | undefined)[];
  rank: Uint8Array;
  size: Float64Array;
  baseName: (string | null | undefined)[];
  /** A lone file's position, or the positions of all files sharing the checksum. */
  checksumBuckets: Map<string, number | number[]>;
  downloadOrEmpty: HeldRecommendations;
  oldDownloads: HeldRecommendations;
  copies: { index: number; baseName: string }[];
}

function emptyFacts(files: readonly CleanupFile[], options: NormalizedAnalysisOptions): AnalysisFacts {
  const count = files.length;
  return {
    files,
    options,
    timeMs: new Float64Array(count),
    protection: new Array<ProtectionReason | undefined>(count).fill(undefined),
    rank: new Uint8Array(count),
    size: new Float64Array(count),
    baseName: new Array<string | null | undefined>(count).fill(undefined),
    checksumBuckets: new Map(),
    downloadOrEmpty: { indexes: [], recommendations: [] },
    oldDownloads: { indexes: [], recommendations: [] },
    copies: [],
  };
}

function learnProtection(facts: AnalysisFacts, index: number): void {
  const file = facts.files[index];
  const timeMs = modifiedTimeMs(file);
  const protection = protectionFor(file, timeMs, facts.options);
  facts.timeMs[index] = timeMs;
  facts.protection[index] = protection;
  facts.rank[index] = protectionRank(protection);
  facts.size[index] = safeSize(file.sizeBytes);
}

function hold(held: HeldRecommendations, index: number, recommendation: Recommendation): void {
  held.indexes.push(index);
  held.recommendations.push(recommendation);
}

export function gatherFacts(files: readonly CleanupFile[], options: NormalizedAnalysisOptions): AnalysisFacts {
  const facts = emptyFacts(files, options);
  for (let i = 0; i < files.length; i += 1) {
    learnProtection(facts, i);
    const file = files[i];
    const size = facts.size[i];

    if (size !== 0) {
      const checksum = normalizedChecksum(file);
      if (checksum !== undefined) {
        const bucket = facts.checksumBuckets.get(checksum);
        if (bucket === undefined) facts.checksumBuckets.set(checksum, i);
        else if (typeof bucket === "number") facts.checksumBuckets.set(checksum, [bucket, i]);
        else bucket.push(i);
      }
    }

    if (facts.protection[i] !== undefined) continue;
    const downloadOrEmpty =
      incompleteDownloadRecommendation(file, options.nowMs) ?? emptyFileRecommendation(file, options.nowMs);
    if (downloadOrEmpty !== undefined) hold(facts.downloadOrEmpty, i, downloadOrEmpty);
    const old = oldLargeDownloadAt(file, size, facts.timeMs[i], options);
    if (old !== undefined) hold(facts.oldDownloads, i, old);
    if (size !== 0 && downloadOrEmpty === undefined) {
      const base = baseNameAt(facts, i);
      if (base !== null) {
        facts.copies.push({ index: i, baseName: normalizeName(base) });
      }
    }
  }
  return facts;
}

function baseNameAt(facts: AnalysisFacts, index: number): string | null {
  let base = facts.baseName[index];
  if (base === undefined) {
    base = originalNameForCopy(facts.files[index].name) ?? null;
    facts.baseName[index] = base;
  }
  return base;
}

// Keeper priority

function compareKeepAt(facts: AnalysisFacts, a: number, b: number): number {
  if (facts.rank[a] !== facts.rank[b]) return facts.rank[b] - facts.rank[a];
  const aCopy = baseNameAt(facts, a) !== null;
  const bCopy = baseNameAt(facts, b) !== null;
  if (aCopy !== bCopy) return aCopy ? 1 : -1;
  const aTime = facts.timeMs[a];
  const bTime = facts.timeMs[b];
  if (aTime !== bTime) return aTime > bTime ? -1 : 1;
  if (aTime === -Infinity) return 0;
  return compareText(facts.files[a].id, facts.files[b].id);
}

/** Negative when `a` is the better file to keep, positive when `b` is, 0 when they are equal. */
export function compareKeepPriority(a: CleanupFile, b: CleanupFile, options: NormalizedAnalysisOptions): number {
  const facts = emptyFacts([a, b], options);
  learnProtection(facts, 0);
  learnProtection(facts, 1);
  return compareKeepAt(facts, 0, 1);
}

// The first by keeper priority; on equal priority the earlier one in list order.
function firstByKeepPriority(facts: AnalysisFacts, members: readonly number[]): number {
  let best = members[0];
  for (let i = 1; i < members.length; i += 1) {
    if (compareKeepAt(facts, members[i], best) < 0) best = members[i];
  }
  return best;
}

// Passes

function algorithmKey(file: CleanupFile): string {
  return file.checksumAlgorithm ?? "unknown";
}

// Files with the same members in list order, keyed by `keyOf`.
function partsBy<K>(members: readonly number[], keyOf: (index: number) => K): IterableIterator<number[]> {
  const parts = new Map<K, number[]>();
  for (const i of members) {
    const key = keyOf(i);
    const part = parts.get(key);
    if (part === undefined) parts.set(key, [i]);
    else part.push(i);
  }
  return parts.values();
}

// Duplicates share algorithm, checksum and size. The walk bucketed files by checksum alone, which
// needs no new key text per file; a bucket whose members differ in size or algorithm is split, by
// the size's number first and by the algorithm only where one size holds more than one.
function duplicateGroups(facts: AnalysisFacts): number[][] {
  const { files, size } = facts;
  const groups: number[][] = [];
  let split = false;
  const sameAlgorithm = (members: readonly number[]) => {
    const algorithm = algorithmKey(files[members[0]]);
    return members.every((i) => algorithmKey(files[i]) === algorithm);
  };
  for (const bucket of facts.checksumBuckets.values()) {
    if (typeof bucket === "number") continue;
    const first = bucket[0];
    if (bucket.every((i) => size[i] === size[first]) && sameAlgorithm(bucket)) {
      groups.push(bucket);
      continue;
    }
    split = true;
    for (const part of partsBy(bucket, (i) => size[i])) {
      if (part.length < 2) continue;
      if (sameAlgorithm(part)) {
        groups.push(part);
        continue;
      }
      for (const group of partsBy(part, (i) => algorithmKey(files[i]))) if (group.length >= 2) groups.push(group);
    }
  }
  // Groups go in the order in which their first member appears in the list.
  if (split) groups.sort((a, b) => a[0] - b[0]);
  return groups;
}

export function addExactDuplicates(facts: AnalysisFacts, map: RecommendationMap): void {
  for (const group of duplicateGroups(facts)) {
    const keeperIndex = firstByKeepPriority(facts, group);
    const keeper = facts.files[keeperIndex];
    // Members share the keeper, the size and (almost always) the algorithm, so they share texts.
    const reason = `Exact duplicate of “${keeper.name}”.`;
    const sizeSentence = `Both files are ${formatEvidenceBytes(facts.size[keeperIndex])}.`;
    const keptSentence = `“${keeper.name}” will be kept.`;
    let algorithm = keeper.checksumAlgorithm;
    let algorithmSentence = checksumSentence(algorithm);
    for (const member of group) {
      if (member === keeperIndex || facts.protection[member] !== undefined) continue;
      const file = facts.files[member];
      if (file.checksumAlgorithm !== algorithm) {
        algorithm = file.checksumAlgorithm;
        algorithmSentence = checksumSentence(algorithm);
      }
      const evidence = [algorithmSentence, sizeSentence, keptSentence];
      putRecommendation(map, member, recommend(file, "exact-duplicate", reason, evidence, keeper.id));
    }
  }
}

export function addCopyVariants(facts: AnalysisFacts, map: RecommendationMap): void {
  const { files, size } = facts;
  const copies = facts.copies.filter(({ index }) => map.byIndex[index] === undefined);
  if (copies.length === 0) return;
  // Only files of a copy's size that bear one of the copies' base names can be base files, so only
  // those are indexed by folder and name.
  const wantedSizes = new Set<number>();
  const wantedNames = new Set<string>();
  for (const { index, baseName } of copies) {
    wantedSizes.add(size[index]);
    wantedNames.add(baseName);
  }
  const byFolderAndName = new Map<string, number[]>();
  for (let i = 0; i < files.length; i += 1) {
    if (!wantedSizes.has(size[i])) continue;
    const name = normalizeName(files[i].name);
    if (!wantedNames.has(name)) continue;
    const key = `${folderKey(files[i])}:${name}`;
    const entry = byFolderAndName.get(key);
    if (entry === undefined) byFolderAndName.set(key, [i]);
    else entry.push(i);
  }
  for (const { index, baseName } of copies) {
    const file = files[index];
    const indexed = byFolderAndName.get(`${folderKey(file)}:${baseName}`);
    if (indexed === undefined) continue;
    const candidates = indexed.filter((candidate) => isCopyCandidate(file, files[candidate]));
    if (candidates.length === 0) continue;
    putRecommendation(map, index, copyVariantRecommendation(file, files[firstByKeepPriority(facts, candidates)]));
  }
}

function putHeld(map: RecommendationMap, held: HeldRecommendations): void {
  for (let i = 0; i < held.indexes.length; i += 1) putRecommendation(map, held.indexes[i], held.recommendations[i]);
}

function runPasses(
  files: readonly CleanupFile[],
  options: NormalizedAnalysisOptions,
): { facts: AnalysisFacts; recommendations: Recommendation[] } {
  const facts = gatherFacts(files, options);
  const map = newRecommendationMap(files.length);
  addExactDuplicates(facts, map);
  putHeld(map, facts.downloadOrEmpty);
  addCopyVariants(facts, map);
  putHeld(map, facts.oldDownloads);
  const recommendations = map.order.map((index) => map.byIndex[index]!);
  return { facts, recommendations: recommendations.sort(compareRecommendations) };
}

/** The suggestions alone, in their final order. */
export function buildRecommendations(files: readonly CleanupFile[], options?: AnalysisOptions): Recommendation[] {
  return runPasses(files, normalizeAnalysisOptions(options)).recommendations;
}

/** Suggestions, protected files, reclaimable total and counts per category of one file list. */
export function analyzeFiles(files: readonly CleanupFile[], options?: AnalysisOptions): CleanupAnalysis {
  const { facts, recommendations } = runPasses(files, normalizeAnalysisOptions(options));
  const protectedFiles: ProtectedFile[] = [];
  for (let i = 0; i < files.length; i += 1) {
    const reason = facts.protection[i];
    if (reason !== undefined) protectedFiles.push({ file: files[i], reason });
  }
  const countsByCategory = Object.fromEntries(categoryOrder.map((category) => [category, 0])) as Record<
    CleanupCategory,
    number
  >;
  let totalReclaimableBytes = 0;
  for (const recommendation of recommendations) {
    countsByCategory[recommendation.category] += 1;
    totalReclaimableBytes += recommendation.reclaimableBytes;
  }
  return { recommendations, protectedFiles, totalReclaimableBytes, countsByCategory };
}

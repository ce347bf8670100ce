// The cleanup suggestion engine: a pure computation over the file list and one instant. It decides
// which files are protected, finds five kinds of finished-with files, gives each file at most one
// suggestion with its reason and evidence, and orders the suggestions for review.
//
// Every pass is one walk over the list with maps keyed by text; sorting happens only once, at the
// end, so the work grows linearly with the list.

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

const outerWhiteSpace = /^\p{White_Space}+|\p{White_Space}+$/gu;

// The platform's locale-aware text comparison with the default locale and options.
const compareText = new Intl.Collator().compare;

// Small functions

function trimWhiteSpace(text: string): string {
  return text.replace(outerWhiteSpace, "");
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

/** The modification time in milliseconds since 1970; minus infinity when it does not parse. */
export function modifiedTimeMs(file: CleanupFile): number {
  const time = Date.parse(file.modifiedAt);
  return Number.isNaN(time) ? -Infinity : time;
}

export function ageInDays(file: CleanupFile, nowMs: number): number {
  return Math.max(0, Math.floor((nowMs - modifiedTimeMs(file)) / dayMs));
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

export function isInDownloadsFolder(path: string | undefined): boolean {
  if (path === undefined) return false;
  return path
    .replaceAll("\\", "/")
    .split("/")
    .some((piece) => piece.toLowerCase() === "downloads");
}

export function isGoogleAppsDocument(file: CleanupFile): boolean {
  return file.source === "google-drive" && (file.mimeType?.startsWith(googleAppsMimePrefix) ?? false);
}

/** The name a copy was made from ("Report - Copy (2).docx" gives "Report - Copy.docx"), if any. */
export function originalNameForCopy(name: string): string | undefined {
  const { stem, extension } = splitExtension(trimWhiteSpace(name));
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
  if (typeof now === "string") return Date.parse(now);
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

/** What the engine learns once about each file of one analysis. */
export interface FileFacts {
  file: CleanupFile;
  timeMs: number;
  protection: ProtectionReason | undefined;
  rank: number;
  size: number;
  /** Computed on first use: the base name, or null when the name has no copy pattern. */
  baseName: string | null | undefined;
}

function factsFor(file: CleanupFile, options: NormalizedAnalysisOptions): FileFacts {
  const timeMs = modifiedTimeMs(file);
  const protection = protectionFor(file, timeMs, options);
  return { file, timeMs, protection, rank: protectionRank(protection), size: safeSize(file.sizeBytes), baseName: undefined };
}

function baseNameOf(facts: FileFacts): string | null {
  if (facts.baseName === undefined) facts.baseName = originalNameForCopy(facts.file.name) ?? null;
  return facts.baseName;
}

function compareKeepFacts(a: FileFacts, b: FileFacts): number {
  if (a.rank !== b.rank) return b.rank - a.rank;
  const aCopy = baseNameOf(a) !== null;
  const bCopy = baseNameOf(b) !== null;
  if (aCopy !== bCopy) return aCopy ? 1 : -1;
  if (a.timeMs !== b.timeMs) return a.timeMs > b.timeMs ? -1 : 1;
  if (a.timeMs === -Infinity) return 0;
  return compareText(a.file.id, b.file.id);
}

/** Negative when `a` is the better file to keep, positive when `b` is, 0 when they are equal. */
export function compareKeepPriority(a: CleanupFile, b: CleanupFile, options: NormalizedAnalysisOptions): number {
  return compareKeepFacts(factsFor(a, options), factsFor(b, options));
}

// The first by keeper priority; on equal priority the earlier one in list order.
function firstByKeepPriority(members: readonly FileFacts[]): FileFacts {
  let best = members[0];
  for (let i = 1; i < members.length; i += 1) {
    if (compareKeepFacts(members[i], best) < 0) best = members[i];
  }
  return best;
}

// Recommendations

export type RecommendationMap = Map<string, Recommendation>;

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

/** Stores a recommendation unless its file already holds one of equal or higher weight. */
export function putRecommendation(map: RecommendationMap, recommendation: Recommendation): void {
  const stored = map.get(recommendation.file.id);
  if (stored === undefined || categoryWeights[recommendation.category] > categoryWeights[stored.category]) {
    map.set(recommendation.file.id, recommendation);
  }
}

function exactDuplicateRecommendation(file: CleanupFile, keeper: CleanupFile): Recommendation {
  const algorithm = (file.checksumAlgorithm ?? "checksum").toUpperCase();
  return recommend(
    file,
    "exact-duplicate",
    `Exact duplicate of “${keeper.name}”.`,
    [
      `Both files have the same ${algorithm} checksum.`,
      `Both files are ${formatEvidenceBytes(file.sizeBytes)}.`,
      `“${keeper.name}” will be kept.`,
    ],
    keeper.id,
  );
}

export function addExactDuplicates(facts: readonly FileFacts[], map: RecommendationMap): void {
  const groups = new Map<string, FileFacts[]>();
  for (const item of facts) {
    const checksum = normalizedChecksum(item.file);
    if (checksum === undefined || item.size === 0) continue;
    const key = `${item.file.checksumAlgorithm ?? "unknown"}:${checksum}:${item.size}`;
    const group = groups.get(key);
    if (group === undefined) groups.set(key, [item]);
    else group.push(item);
  }
  for (const group of groups.values()) {
    if (group.length < 2) continue;
    const keeper = firstByKeepPriority(group);
    for (const member of group) {
      if (member === keeper || member.protection !== undefined) continue;
      putRecommendation(map, exactDuplicateRecommendation(member.file, keeper.file));
    }
  }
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
  const place = file.source === "google-drive" ? "Drive folder" : "folder";
  return recommend(
    file,
    "copy-variant",
    `Likely copy of “${base.name}”.`,
    [
      "Its name uses a common copy-number pattern.",
      `A same-sized file with the original name exists in the same ${place}.`,
      "Review this item because named copies can contain intentional revisions.",
    ],
    base.id,
  );
}

export function addCopyVariants(facts: readonly FileFacts[], map: RecommendationMap): void {
  const byFolderAndName = new Map<string, FileFacts[]>();
  const folders = facts.map((item) => folderKey(item.file));
  facts.forEach((item, index) => {
    const key = `${folders[index]}:${normalizeName(item.file.name)}`;
    const entry = byFolderAndName.get(key);
    if (entry === undefined) byFolderAndName.set(key, [item]);
    else entry.push(item);
  });
  facts.forEach((item, index) => {
    if (item.protection !== undefined || map.has(item.file.id)) return;
    const base = baseNameOf(item);
    if (base === null || item.size === 0) return;
    const indexed = byFolderAndName.get(`${folders[index]}:${normalizeName(base)}`);
    if (indexed === undefined) return;
    const candidates = indexed.filter((candidate) => isCopyCandidate(item.file, candidate.file));
    if (candidates.length === 0) return;
    putRecommendation(map, copyVariantRecommendation(item.file, firstByKeepPriority(candidates).file));
  });
}

export function oldLargeDownloadRecommendation(
  file: CleanupFile,
  options: NormalizedAnalysisOptions,
): Recommendation | undefined {
  if (file.source !== "local" || !isInDownloadsFolder(file.path)) return undefined;
  if (safeSize(file.sizeBytes) < options.largeFileThresholdBytes) return undefined;
  const days = ageInDays(file, options.nowMs);
  if (days < options.oldDownloadAgeDays) return undefined;
  return recommend(file, "old-large-download", "Large, old file in Downloads.", [
    `It uses ${formatEvidenceBytes(file.sizeBytes)}.`,
    `It was last modified ${days} days ago.`,
    "It is in a Downloads folder.",
  ]);
}

/** Final order: high confidence, then weight, then size, then name; ties keep their order. */
export function compareRecommendations(a: Recommendation, b: Recommendation): number {
  if (a.confidence !== b.confidence) return a.confidence === "high" ? -1 : 1;
  const weight = categoryWeights[b.category] - categoryWeights[a.category];
  if (weight !== 0) return weight;
  if (a.reclaimableBytes !== b.reclaimableBytes) return b.reclaimableBytes - a.reclaimableBytes;
  return compareText(a.file.name, b.file.name);
}

function runPasses(
  files: readonly CleanupFile[],
  options: NormalizedAnalysisOptions,
): { facts: FileFacts[]; recommendations: Recommendation[] } {
  const facts = files.map((file) => factsFor(file, options));
  const map: RecommendationMap = new Map();

  addExactDuplicates(facts, map);

  for (const item of facts) {
    if (item.protection !== undefined) continue;
    const incomplete = incompleteDownloadRecommendation(item.file, options.nowMs);
    if (incomplete !== undefined) {
      putRecommendation(map, incomplete);
      continue;
    }
    const empty = emptyFileRecommendation(item.file, options.nowMs);
    if (empty !== undefined) putRecommendation(map, empty);
  }

  addCopyVariants(facts, map);

  for (const item of facts) {
    if (item.protection !== undefined) continue;
    const old = oldLargeDownloadRecommendation(item.file, options);
    if (old !== undefined) putRecommendation(map, old);
  }

  return { facts, recommendations: Array.from(map.values()).sort(compareRecommendations) };
}

/** The suggestions alone, in their final order. */
export function buildRecommendations(files: readonly CleanupFile[], options?: AnalysisOptions): Recommendation[] {
  return runPasses(files, normalizeAnalysisOptions(options)).recommendations;
}

/** Suggestions, protected files, reclaimable total and counts per category of one file list. */
export function analyzeFiles(files: readonly CleanupFile[], options?: AnalysisOptions): CleanupAnalysis {
  const { facts, recommendations } = runPasses(files, normalizeAnalysisOptions(options));
  const protectedFiles: ProtectedFile[] = [];
  for (const item of facts) {
    if (item.protection !== undefined) protectedFiles.push({ file: item.file, reason: item.protection });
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

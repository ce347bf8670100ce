// Ordering of the Review view's rows.

import { fileTypeLabel } from "../lib/format";
import type { CleanupFile, SortMode } from "../lib/records";

export interface SortOption {
  id: SortMode;
  label: string;
}

export const sortOptions: SortOption[] = [
  { id: "recommended", label: "Recommended" },
  { id: "largest", label: "Largest first" },
  { id: "smallest", label: "Smallest first" },
  { id: "newest", label: "Newest first" },
  { id: "oldest", label: "Oldest first" },
  { id: "name", label: "Name (A to Z)" },
  { id: "type", label: "File type" },
];

const nameCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

/** Natural name order: digit runs by value, case and accents ignored. */
export function compareByName(a: CleanupFile, b: CleanupFile): number {
  return nameCollator.compare(a.name, b.name);
}

/** Modification time in milliseconds; 0 for a date that does not parse. */
export function modifiedTimeOrZero(file: CleanupFile): number {
  const time = Date.parse(file.modifiedAt);
  return Number.isNaN(time) ? 0 : time;
}

export function compareFilesBySort(a: CleanupFile, b: CleanupFile, sort: SortMode): number {
  let order: number;
  switch (sort) {
    case "largest":
      order = b.sizeBytes - a.sizeBytes;
      break;
    case "smallest":
      order = a.sizeBytes - b.sizeBytes;
      break;
    case "newest":
      order = modifiedTimeOrZero(b) - modifiedTimeOrZero(a);
      break;
    case "oldest":
      order = modifiedTimeOrZero(a) - modifiedTimeOrZero(b);
      break;
    case "type":
      order = fileTypeLabel(a.name, a.mimeType).localeCompare(fileTypeLabel(b.name, b.mimeType));
      break;
    case "name":
      return compareByName(a, b);
    default:
      return 0;
  }
  return order !== 0 ? order : compareByName(a, b);
}

/** The items in the given order: unchanged for "recommended", otherwise a sorted copy. */
export function sortItems<T>(items: T[], sort: SortMode, fileOf: (item: T) => CleanupFile): T[] {
  if (sort === "recommended") return items;
  return [...items].sort((a, b) => compareFilesBySort(fileOf(a), fileOf(b), sort));
}

/** A long path cut to an ellipsis and its last three pieces. */
export function shortenPath(path: string): string {
  if (path.length <= 42) return path;
  const pieces = path.replaceAll("\\", "/").split("/");
  return `…/${pieces.slice(-3).join("/")}`;
}

/**
 * Sort and search keys of one analysis's files, made once per analysis so that a keystroke or a
 * change of sort does not lower-case, parse or collate every name again. The orders they give are
 * exactly those of `compareFilesBySort`.
 */
export interface ReviewKeys {
  lowerName(file: CleanupFile): string;
  sortItems<T>(items: T[], sort: SortMode, fileOf: (item: T) => CleanupFile): T[];
}

// Ranks of the files in `order`: files that compare equal share a rank.
function ranks(files: CleanupFile[], compare: (a: CleanupFile, b: CleanupFile) => number): Map<CleanupFile, number> {
  const sorted = [...files].sort(compare);
  const result = new Map<CleanupFile, number>();
  let rank = 0;
  sorted.forEach((file, index) => {
    if (index > 0 && compare(sorted[index - 1], file) !== 0) rank += 1;
    result.set(file, rank);
  });
  return result;
}

export function makeReviewKeys(files: CleanupFile[]): ReviewKeys {
  const lowerNames = new Map<CleanupFile, string>();
  for (const file of files) lowerNames.set(file, file.name.toLowerCase());
  let nameRanks: Map<CleanupFile, number> | undefined;
  let typeRanks: Map<CleanupFile, number> | undefined;
  let times: Map<CleanupFile, number> | undefined;

  const nameRank = (file: CleanupFile) => {
    nameRanks ??= ranks(files, compareByName);
    return nameRanks.get(file) ?? 0;
  };
  const typeRank = (file: CleanupFile) => {
    if (!typeRanks) {
      const labels = new Map<CleanupFile, string>();
      for (const file of files) labels.set(file, fileTypeLabel(file.name, file.mimeType));
      const labelRanks = new Map<string, number>();
      [...new Set(labels.values())].sort((a, b) => a.localeCompare(b)).forEach((label, index, sorted) => {
        const previous = index > 0 ? sorted[index - 1] : undefined;
        const rank = previous !== undefined && previous.localeCompare(label) === 0 ? labelRanks.get(previous)! : index;
        labelRanks.set(label, rank);
      });
      typeRanks = new Map([...labels].map(([file, label]) => [file, labelRanks.get(label)!]));
    }
    return typeRanks.get(file) ?? 0;
  };
  const time = (file: CleanupFile) => {
    times ??= new Map(files.map((entry) => [entry, modifiedTimeOrZero(entry)]));
    return times.get(file) ?? modifiedTimeOrZero(file);
  };

  const orders: Record<Exclude<SortMode, "recommended">, (a: CleanupFile, b: CleanupFile) => number> = {
    largest: (a, b) => b.sizeBytes - a.sizeBytes || nameRank(a) - nameRank(b),
    smallest: (a, b) => a.sizeBytes - b.sizeBytes || nameRank(a) - nameRank(b),
    newest: (a, b) => time(b) - time(a) || nameRank(a) - nameRank(b),
    oldest: (a, b) => time(a) - time(b) || nameRank(a) - nameRank(b),
    type: (a, b) => typeRank(a) - typeRank(b) || nameRank(a) - nameRank(b),
    name: (a, b) => nameRank(a) - nameRank(b),
  };

  return {
    lowerName: (file) => lowerNames.get(file) ?? file.name.toLowerCase(),
    sortItems(items, sort, fileOf) {
      if (sort === "recommended") return items;
      const order = orders[sort];
      return [...items].sort((a, b) => order(fileOf(a), fileOf(b)));
    },
  };
}

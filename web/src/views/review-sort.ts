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

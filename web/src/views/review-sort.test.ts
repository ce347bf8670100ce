import { describe, expect, it } from "vitest";
import type { CleanupFile, SortMode } from "../lib/records";
import { makeReviewKeys, sortItems, sortOptions } from "./review-sort";

// Names, sizes, dates and types chosen to tie often: equal names in other letter cases, accents,
// numbered copies, unparsable dates and Google documents.
function files(): CleanupFile[] {
  const names = ["Report (2).pdf", "report (10).pdf", "RÉSUMÉ.docx", "resume.docx", "a.zip", "A.ZIP", "notes", "Notes.txt", "x.tar.gz"];
  const dates = ["2024-01-01T00:00:00.000Z", "", "2023-06-01T00:00:00.000Z", "not a date"];
  return Array.from({ length: 60 }, (_, i) => ({
    id: `f${i}`,
    source: i % 5 === 0 ? "google-drive" : "local",
    name: names[(i * 7) % names.length],
    sizeBytes: (i * 37) % 5,
    modifiedAt: dates[i % dates.length],
    canTrash: true,
    ...(i % 5 === 0 ? { mimeType: "application/vnd.google-apps.document" } : {}),
  }));
}

describe("review keys", () => {
  it("sort every way exactly as the comparison functions do, and lower-case names for search", () => {
    const list = files();
    const keys = makeReviewKeys(list);
    const items = list.map((file) => ({ file }));
    for (const { id } of sortOptions) {
      const sort: SortMode = id;
      const expected = sortItems(items, sort, (item) => item.file).map((item) => item.file.id);
      expect(keys.sortItems(items, sort, (item) => item.file).map((item) => item.file.id), sort).toEqual(expected);
    }
    expect(keys.sortItems(items, "recommended", (item) => item.file)).toBe(items);
    expect(keys.lowerName(list[2])).toBe(list[2].name.toLowerCase());
  });
});

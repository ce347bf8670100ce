import { describe, expect, it } from "vitest";
import { demoFiles } from "./demo-data";
import {
  analyzeFiles,
  buildRecommendations,
  compareKeepPriority,
  dayMs,
  findProtectionReason,
  formatEvidenceBytes,
  modifiedTimeMs,
  normalizeAnalysisOptions,
  originalNameForCopy,
  newRecommendationMap,
  putRecommendation,
} from "./engine";
import type { CleanupFile, Recommendation } from "./records";

const now = Date.parse("2025-06-01T12:00:00.000Z");
const options = { now };

function ago(days: number, extraMs = 0): string {
  return new Date(now - days * dayMs - extraMs).toISOString();
}

function local(name: string, overrides: Partial<CleanupFile> = {}): CleanupFile {
  return {
    id: `id-${name}`,
    source: "local",
    path: `C:\\Users\\x\\Documents\\${name}`,
    name,
    sizeBytes: 1000,
    modifiedAt: ago(100),
    canTrash: true,
    ...overrides,
  };
}

function drive(name: string, overrides: Partial<CleanupFile> = {}): CleanupFile {
  return {
    id: `drive-${name}`,
    source: "google-drive",
    name,
    sizeBytes: 1000,
    modifiedAt: ago(100),
    canTrash: true,
    parentId: "folder-a",
    ...overrides,
  };
}

function summary(recommendations: Recommendation[]) {
  return recommendations.map((r) => ({ id: r.file.id, category: r.category, related: r.relatedFileId }));
}

describe("analyzeFiles on the demo records", () => {
  it("gives the three protections, six suggestions in order and the totals", () => {
    const analysis = analyzeFiles(demoFiles);

    expect(analysis.protectedFiles.map((p) => [p.file.id, p.reason])).toEqual([
      ["local-recent", "user-protected"],
      ["drive-project", "user-protected"],
      ["drive-shared", "not-trashable"],
    ]);
    expect(
      analysis.recommendations.map((r) => ({
        name: r.file.name,
        category: r.category,
        reason: r.reason,
        evidence: r.evidence,
      })),
    ).toEqual([
      {
        name: "Biology-notes (1).pdf",
        category: "exact-duplicate",
        reason: "Exact duplicate of “Biology-notes.pdf”.",
        evidence: [
          "Both files have the same SHA256 checksum.",
          "Both files are 18 MB.",
          "“Biology-notes.pdf” will be kept.",
        ],
      },
      {
        name: "readings-pack.zip.crdownload",
        category: "incomplete-download",
        reason: "This appears to be a unfinished download.",
        evidence: [
          "The scanner reported this download as partial.",
          "The .crdownload suffix marks a partial download.",
          "Last modified 46 days ago.",
        ],
      },
      {
        name: "Untitled.txt",
        category: "empty-file",
        reason: "This file is empty.",
        evidence: ["Its reported size is 0 bytes.", "It was last modified 81 days ago."],
      },
      {
        name: "lecture-week-6 (2).pdf",
        category: "copy-variant",
        reason: "Likely copy of “lecture-week-6.pdf”.",
        evidence: [
          "Its name uses a common copy-number pattern.",
          "A same-sized file with the original name exists in the same folder.",
          "Review this item because named copies can contain intentional revisions.",
        ],
      },
      {
        name: "design-tool-installer.exe",
        category: "old-large-download",
        reason: "Large, old file in Downloads.",
        evidence: ["It uses 851 MB.", "It was last modified 221 days ago.", "It is in a Downloads folder."],
      },
      {
        name: "lecture-recording-week-2.mp4",
        category: "old-large-download",
        reason: "Large, old file in Downloads.",
        evidence: ["It uses 510 MB.", "It was last modified 154 days ago.", "It is in a Downloads folder."],
      },
    ]);
    expect(analysis.recommendations[0].file.id).toBe("local-biology-copy");
    expect(analysis.recommendations[0].relatedFileId).toBe("local-biology-original");
    expect(analysis.recommendations[3].relatedFileId).toBe("local-lecture-original");
    expect(analysis.totalReclaimableBytes).toBe(1_580_462_387);
    const safeWins = analysis.recommendations.filter((r) => r.reviewBucket === "safe-win");
    expect(safeWins.reduce((sum, r) => sum + r.reclaimableBytes, 0)).toBe(145_719_808);
    expect(analysis.recommendations.filter((r) => r.reviewBucket === "review")).toHaveLength(4);
    expect(Object.entries(analysis.countsByCategory)).toEqual([
      ["exact-duplicate", 1],
      ["incomplete-download", 1],
      ["empty-file", 1],
      ["copy-variant", 1],
      ["old-large-download", 2],
    ]);
    // The records themselves are handed out, never copies.
    expect(analysis.recommendations[0].file).toBe(demoFiles[1]);
  });

  it("finds no duplicate once the copy is gone, and moves a kept file to the protected list", () => {
    const remaining = demoFiles.filter((f) => f.id !== "local-biology-copy" && f.id !== "local-partial");
    expect(analyzeFiles(remaining).countsByCategory["exact-duplicate"]).toBe(0);

    const kept = demoFiles.map((f) => (f.id === "local-installer" ? { ...f, isProtected: true } : f));
    const analysis = analyzeFiles(kept);
    expect(analysis.recommendations.some((r) => r.file.id === "local-installer")).toBe(false);
    expect(analysis.protectedFiles.find((p) => p.file.id === "local-installer")?.reason).toBe("user-protected");
  });
});

describe("exact duplicates and the keeper", () => {
  const checksum = "ab".repeat(32);
  interface Case {
    name: string;
    files: CleanupFile[];
    expected: ReturnType<typeof summary>;
    protectedIds?: string[];
  }
  const cases: Case[] = [
    {
      name: "a name without copy pattern beats a newer copy",
      files: [
        local("report.pdf", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(100) }),
        local("report (1).pdf", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(40) }),
      ],
      expected: [{ id: "id-report (1).pdf", category: "exact-duplicate", related: "id-report.pdf" }],
    },
    {
      name: "a recent keeper still stays",
      files: [
        local("report.pdf", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(10) }),
        local("report (1).pdf", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(40) }),
      ],
      expected: [{ id: "id-report (1).pdf", category: "exact-duplicate", related: "id-report.pdf" }],
      protectedIds: ["id-report.pdf"],
    },
    {
      name: "both recent: nothing",
      files: [
        local("report.pdf", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(10) }),
        local("report (1).pdf", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(20) }),
      ],
      expected: [],
      protectedIds: ["id-report.pdf", "id-report (1).pdf"],
    },
    {
      name: "a protected keeper, the one unprotected member suggested",
      files: [
        local("b.pdf", { checksum, checksumAlgorithm: "sha256" }),
        local("a.pdf", { checksum, checksumAlgorithm: "sha256", isProtected: true }),
        local("c.pdf", { checksum, checksumAlgorithm: "sha256", canTrash: false }),
      ],
      expected: [{ id: "id-b.pdf", category: "exact-duplicate", related: "id-a.pdf" }],
      protectedIds: ["id-a.pdf", "id-c.pdf"],
    },
    {
      name: "checksums compare trimmed and case-blind; the newer file stays",
      files: [
        local("x.bin", { checksum: ` ${checksum.toUpperCase()} `, checksumAlgorithm: "sha256", modifiedAt: ago(200) }),
        local("y.bin", { checksum, checksumAlgorithm: "sha256", modifiedAt: ago(50) }),
      ],
      expected: [{ id: "id-x.bin", category: "exact-duplicate", related: "id-y.bin" }],
    },
    {
      name: "equal times fall back to the identifiers",
      files: [
        local("m.bin", { id: "b-id", checksum, checksumAlgorithm: "sha256" }),
        local("n.bin", { id: "a-id", checksum, checksumAlgorithm: "sha256" }),
      ],
      expected: [{ id: "b-id", category: "exact-duplicate", related: "a-id" }],
    },
    {
      name: "Drive files of one MD5 in different folders",
      files: [
        drive("slides.pdf", { checksum: "d41d8cd9", checksumAlgorithm: "md5", parentId: "p1", modifiedAt: ago(60) }),
        drive("slides-old.pdf", { checksum: "d41d8cd9", checksumAlgorithm: "md5", parentId: "p2", modifiedAt: ago(90) }),
      ],
      expected: [{ id: "drive-slides-old.pdf", category: "exact-duplicate", related: "drive-slides.pdf" }],
    },
    {
      name: "different algorithms never meet",
      files: [
        drive("photo.jpg", { checksum, checksumAlgorithm: "md5" }),
        local("photo.jpg", { checksum, checksumAlgorithm: "sha256" }),
        local("other.jpg", { checksum, checksumAlgorithm: "sha1", sizeBytes: 1000 }),
      ],
      expected: [],
    },
    {
      name: "one checksum split by size and algorithm, groups in the order of their first member",
      files: [
        local("k.bin", { id: "s1", checksum, checksumAlgorithm: "sha256", sizeBytes: 10 }),
        local("k.bin", { id: "m1", checksum, checksumAlgorithm: "md5", sizeBytes: 10 }),
        local("k.bin", { id: "s2", checksum, checksumAlgorithm: "sha256", sizeBytes: 20 }),
        local("dup.bin", { id: "s3", checksum, checksumAlgorithm: "sha256", sizeBytes: 10 }),
        local("dup.bin", { id: "m2", checksum, checksumAlgorithm: "md5", sizeBytes: 10 }),
        local("k.bin", { id: "s4", checksum, checksumAlgorithm: "sha256", sizeBytes: 20 }),
        local("k.bin", { id: "u", checksum, checksumAlgorithm: "sha256", sizeBytes: 30 }),
      ],
      expected: [
        { id: "s4", category: "exact-duplicate", related: "s2" },
        { id: "s3", category: "exact-duplicate", related: "s1" },
        { id: "m2", category: "exact-duplicate", related: "m1" },
      ],
    },
    {
      name: "same checksum, different sizes",
      files: [
        local("p.bin", { checksum, checksumAlgorithm: "sha256", sizeBytes: 10 }),
        local("q.bin", { checksum, checksumAlgorithm: "sha256", sizeBytes: 11 }),
      ],
      expected: [],
    },
  ];
  it.each(cases)("$name", ({ files, expected, protectedIds = [] }) => {
    const analysis = analyzeFiles(files, options);
    expect(summary(analysis.recommendations)).toEqual(expected);
    expect(analysis.protectedFiles.map((p) => p.file.id)).toEqual(protectedIds);
  });

  it("names the algorithm, the size and the keeper in the evidence", () => {
    const [recommendation] = buildRecommendations(
      [
        drive("a.pdf", { checksum: "ff", checksumAlgorithm: "md5", sizeBytes: 7_420_928, modifiedAt: ago(40) }),
        drive("b.pdf", { checksum: "ff", sizeBytes: 7_420_928, modifiedAt: ago(50), parentId: "p" }),
        drive("c.pdf", { checksum: "ff", sizeBytes: 7_420_928, modifiedAt: ago(40), parentId: "q" }),
      ],
      options,
    );
    expect(recommendation.reason).toBe("Exact duplicate of “c.pdf”.");
    expect(recommendation.evidence).toEqual([
      "Both files have the same CHECKSUM checksum.",
      "Both files are 7.1 MB.",
      "“c.pdf” will be kept.",
    ]);
  });

  it("orders keepers by rank, copy pattern, newer time, identifier, then list order", () => {
    const normalized = normalizeAnalysisOptions(options);
    interface Pair {
      name: string;
      a: CleanupFile;
      b: CleanupFile;
      sign: number;
    }
    const pairs: Pair[] = [
      { name: "user-protected over unprotected", a: local("a", { isProtected: true }), b: local("b"), sign: -1 },
      { name: "recent over unknown date", a: local("a", { modifiedAt: ago(1) }), b: local("b", { modifiedAt: "" }), sign: -1 },
      { name: "unknown date over unprotected", a: local("a", { modifiedAt: "x" }), b: local("b"), sign: -1 },
      { name: "no copy pattern over a copy", a: local("a copy"), b: local("b", { modifiedAt: ago(300) }), sign: 1 },
      { name: "newer first", a: local("a", { modifiedAt: ago(300) }), b: local("b", { modifiedAt: ago(200) }), sign: 1 },
      { name: "identifiers on equal times", a: local("a", { id: "2" }), b: local("b", { id: "1" }), sign: 1 },
      {
        name: "two unknown dates are equal",
        a: local("a", { id: "2", modifiedAt: "" }),
        b: local("b", { id: "1", modifiedAt: "" }),
        sign: 0,
      },
    ];
    for (const pair of pairs) {
      expect(Math.sign(compareKeepPriority(pair.a, pair.b, normalized)), pair.name).toBe(pair.sign);
    }
  });
});

describe("protections", () => {
  it("tests the reasons in order, with the 30-day boundary to the millisecond", () => {
    const normalized = normalizeAnalysisOptions(options);
    const cases: [string, Partial<CleanupFile>, string | undefined][] = [
      ["exactly 30 days", { modifiedAt: ago(30) }, undefined],
      ["30 days minus 1 ms", { modifiedAt: ago(30, -1) }, "recent"],
      ["in the future", { modifiedAt: new Date(now + 5000).toISOString() }, "recent"],
      ["empty date", { modifiedAt: "" }, "unknown-modified-date"],
      ["date that does not parse", { modifiedAt: "yesterday-ish" }, "unknown-modified-date"],
      ["date that is not ISO text", { modifiedAt: "January 5, 2024" }, "unknown-modified-date"],
      ["bare number", { modifiedAt: "1" }, "unknown-modified-date"],
      ["not trashable beats unknown date", { canTrash: false, modifiedAt: "" }, "not-trashable"],
      ["kept beats not trashable", { canTrash: false, isProtected: true }, "user-protected"],
      ["absent canTrash does not protect", { canTrash: undefined }, undefined],
    ];
    for (const [name, overrides, reason] of cases) {
      expect(findProtectionReason(local("f.txt", overrides), normalized), name).toBe(reason);
    }
  });
});

describe("unfinished downloads and empty files", () => {
  const cases: [string, CleanupFile, string | undefined, string[]?][] = [
    ["zero-byte notes.txt", local("notes.txt", { sizeBytes: 0 }), "empty-file"],
    ["zero-byte crdownload", local("a.zip.crdownload", { sizeBytes: 0, downloadState: "partial" }), "incomplete-download"],
    ["zero-byte Google document", drive("Doc", { sizeBytes: 0, mimeType: "application/vnd.google-apps.document" }), undefined],
    ["zero-byte Drive PDF", drive("x.pdf", { sizeBytes: 0, mimeType: "application/pdf" }), "empty-file"],
    ["a.part reported complete", local("a.part", { downloadState: "complete" }), undefined],
    [
      "a.PART without a download state",
      local("a.PART"),
      "incomplete-download",
      ["The .PART suffix marks a partial download.", "Last modified 100 days ago."],
    ],
    [
      "a failed download",
      local("setup.exe", { downloadState: "failed" }),
      "incomplete-download",
      ["The scanner reported this download as failed.", "Last modified 100 days ago."],
    ],
    ["Drive file named .part", drive("a.part"), undefined],
    ["non-numeric size counts as empty", local("odd.txt", { sizeBytes: Number.NaN }), "empty-file"],
  ];
  it.each(cases)("%s", (_name, file, category, evidence) => {
    const [recommendation] = buildRecommendations([file], options);
    expect(recommendation?.category).toBe(category);
    if (evidence !== undefined) expect(recommendation.evidence).toEqual(evidence);
    if (category === "empty-file") expect(recommendation.reclaimableBytes).toBe(0);
  });

  it("calls a failed download failed in its reason", () => {
    const [recommendation] = buildRecommendations([local("x.bin", { downloadState: "failed" })], options);
    expect(recommendation.reason).toBe("This appears to be a failed download.");
  });
});

describe("copy variants", () => {
  const base = (overrides: Partial<CleanupFile> = {}) =>
    local("report.docx", { path: "C:\\Users\\x\\Documents\\report.docx", ...overrides });
  const copy = (overrides: Partial<CleanupFile> = {}) =>
    local("report - Copy.docx", { path: "c:/users/X/documents/report - Copy.docx", ...overrides });
  const cases: [string, CleanupFile[], ReturnType<typeof summary>][] = [
    [
      "same size in the same folder (case and slashes aside)",
      [base(), copy()],
      [{ id: "id-report - Copy.docx", category: "copy-variant", related: "id-report.docx" }],
    ],
    ["different sizes", [base({ sizeBytes: 5 }), copy()], []],
    ["different folders", [base({ path: "C:\\Other\\report.docx" }), copy()], []],
    ["conflicting checksums", [base({ checksum: "aa" }), copy({ checksum: "bb", checksumAlgorithm: "sha256" })], []],
    [
      "one checksum only does not conflict",
      [base({ checksum: "aa" }), copy()],
      [{ id: "id-report - Copy.docx", category: "copy-variant", related: "id-report.docx" }],
    ],
    [
      "a protected base still counts",
      [base({ isProtected: true }), copy()],
      [{ id: "id-report - Copy.docx", category: "copy-variant", related: "id-report.docx" }],
    ],
    ["a zero-byte copy is only empty", [base({ sizeBytes: 0 }), copy({ sizeBytes: 0 })], [
      { id: "id-report - Copy.docx", category: "empty-file", related: undefined },
      { id: "id-report.docx", category: "empty-file", related: undefined },
    ]],
  ];
  it.each(cases)("%s", (_name, files, expected) => {
    expect(summary(buildRecommendations(files, options))).toEqual(expected);
  });

  it("names the Drive folder for Drive copies and picks the base by keeper priority", () => {
    const files = [
      drive("Plan.pdf", { id: "older", modifiedAt: ago(300) }),
      drive("plan.pdf", { id: "newer", modifiedAt: ago(200) }),
      drive("Plan (3).pdf", { id: "copy" }),
      drive("Plan (4).pdf", { id: "elsewhere", parentId: "folder-b" }),
    ];
    const [recommendation, ...rest] = buildRecommendations(files, options);
    expect(rest).toEqual([]);
    expect(recommendation.relatedFileId).toBe("newer");
    expect(recommendation.reason).toBe("Likely copy of “plan.pdf”.");
    expect(recommendation.evidence[1]).toBe("A same-sized file with the original name exists in the same Drive folder.");
  });

  it("gives a copy that is also an old large download only the copy suggestion", () => {
    const path = "C:\\Users\\x\\Downloads\\";
    const files = [
      local("movie.mkv", { path: `${path}movie.mkv`, sizeBytes: 60_000_000, modifiedAt: ago(95) }),
      local("movie (1).mkv", { path: `${path}movie (1).mkv`, sizeBytes: 60_000_000, modifiedAt: ago(95) }),
    ];
    expect(summary(buildRecommendations(files, options))).toEqual([
      { id: "id-movie (1).mkv", category: "copy-variant", related: "id-movie.mkv" },
      { id: "id-movie.mkv", category: "old-large-download", related: undefined },
    ]);
  });
});

describe("old large downloads", () => {
  const big = (overrides: Partial<CleanupFile> = {}) =>
    local("big.iso", { path: "C:\\Users\\x\\DOWNLOADS\\big.iso", sizeBytes: 52_428_800, modifiedAt: ago(90), ...overrides });
  const cases: [string, CleanupFile, boolean, Parameters<typeof buildRecommendations>[1]?][] = [
    ["exactly at both limits", big(), true],
    ["one byte short", big({ sizeBytes: 52_428_799 }), false],
    ["89 days old", big({ modifiedAt: ago(89) }), false],
    ["a Drive file", drive("big.iso", { sizeBytes: 52_428_800, modifiedAt: ago(200) }), false],
    ["the file itself named downloads", big({ path: "/home/x/Downloads" }), true],
    ["outside Downloads", big({ path: "/home/x/Download/big.iso" }), false],
    ["a folder merely containing the word", big({ path: "/home/x/MyDownloads/downloads.iso.d/big.iso" }), false],
    ["mixed slashes", big({ path: "D:/backup\\downloads/big.iso" }), true],
    ["threshold 0 makes a small file a candidate", big({ sizeBytes: 1 }), true, { now, largeFileThresholdBytes: 0 }],
  ];
  it.each(cases)("%s", (_name, file, expected, given = options) => {
    const categories = buildRecommendations([file], given).map((r) => r.category);
    expect(categories).toEqual(expected ? ["old-large-download"] : []);
  });
});

describe("analysis options and order", () => {
  it("normalises the options", () => {
    const cases: [string, Parameters<typeof normalizeAnalysisOptions>[0], Partial<ReturnType<typeof normalizeAnalysisOptions>>][] = [
      ["date text", { now: "2025-06-01T12:00:00.000Z" }, { nowMs: now }],
      ["negative age", { now, recentFileAgeDays: -5 }, { recentFileAgeDays: 30 }],
      ["infinite age", { now, oldDownloadAgeDays: Infinity }, { oldDownloadAgeDays: 90 }],
      ["zero threshold", { now, largeFileThresholdBytes: 0 }, { largeFileThresholdBytes: 0 }],
      ["not a number", { now, recentFileAgeDays: "7" as unknown as number }, { recentFileAgeDays: 30 }],
    ];
    for (const [name, given, expected] of cases) {
      expect(normalizeAnalysisOptions(given), name).toMatchObject(expected);
    }
    const before = Date.now();
    const fallback = normalizeAnalysisOptions({ now: "not a date" }).nowMs;
    expect(fallback).toBeGreaterThanOrEqual(before);
  });

  it("has every category at 0 for an empty list", () => {
    const analysis = analyzeFiles([], options);
    expect(analysis.countsByCategory).toEqual({
      "exact-duplicate": 0,
      "incomplete-download": 0,
      "empty-file": 0,
      "copy-variant": 0,
      "old-large-download": 0,
    });
    expect(analysis.totalReclaimableBytes).toBe(0);
    expect(analysis.recommendations).toEqual([]);
  });

  it("sorts by size, then name, keeping list order for full ties", () => {
    const files = [
      local("b.part", { id: "1", sizeBytes: 10 }),
      local("a.part", { id: "2", sizeBytes: 10 }),
      local("c.part", { id: "3", sizeBytes: 20 }),
      local("a.part", { id: "4", sizeBytes: 10 }),
    ];
    expect(buildRecommendations(files, options).map((r) => r.file.id)).toEqual(["3", "2", "4", "1"]);
  });

  it("replaces a stored suggestion only by a heavier one, keeping its place", () => {
    const make = (category: Recommendation["category"], index: number) =>
      ({ id: `${category}:${index}`, category }) as Recommendation;
    const map = newRecommendationMap(2);
    putRecommendation(map, 0, make("copy-variant", 0));
    putRecommendation(map, 1, make("empty-file", 1));
    putRecommendation(map, 0, make("old-large-download", 0));
    putRecommendation(map, 1, make("empty-file", 1));
    putRecommendation(map, 0, make("exact-duplicate", 0));
    expect(map.order.map((i) => map.byIndex[i]?.id)).toEqual(["exact-duplicate:0", "empty-file:1"]);
  });
});

describe("copy-name patterns", () => {
  const cases: [string, string | undefined][] = [
    ["Biology-notes (1).pdf", "Biology-notes.pdf"],
    ["a (1) (2).txt", "a (1).txt"],
    ["Report - Copy.docx", "Report.docx"],
    ["Report copy 2.docx", "Report.docx"],
    ["Report - copy 12", "Report"],
    ["Copy of Report.docx", "Report.docx"],
    ["COPY OF  Report", "Report"],
    ["Report - Copy (2).docx", "Report - Copy.docx"],
    ["  notes\u3000(3).md  ", "notes.md"],
    ["notes\u00a0copy.md", "notes.md"],
    ["Report(2).docx", undefined],
    ["Report-copy.docx", undefined],
    ["copy.docx", undefined],
    [" (1).txt", undefined],
    ["Copy  of Report", undefined],
    ["Copy of   .txt", undefined],
    [".hidden (1)", ".hidden"],
    ["report (1a).pdf", undefined],
    ["holiday COPY\u00a007.jpg", "holiday.jpg"],
    ["IMG 2024.jpg", undefined],
    ["crate 7", undefined],
  ];
  it.each(cases)("%j gives %j", (name, expected) => {
    expect(originalNameForCopy(name)).toBe(expected);
  });
});

describe("modifiedTimeMs", () => {
  it("reads ISO date-time texts as the platform's date parser does", () => {
    const texts = [
      "2024-06-01T12:00:00.123Z",
      "2024-02-29T23:59:59.999Z",
      "2023-02-29T00:00:00.000Z",
      "2024-04-31T00:00:00.000Z",
      "2024-13-01T00:00:00.000Z",
      "2024-00-10T00:00:00.000Z",
      "2024-06-01T24:00:00.000Z",
      "2024-06-01T12:60:00.000Z",
      "0050-01-01T00:00:00.000Z",
      "1969-12-31T23:59:59.999Z",
      "2024-06-01T12:00:00Z",
      "2024-06-01T12:00:00.000+02:00",
      "2024-06-01T12:0a:00.000Z",
    ];
    for (const text of texts) {
      const parsed = Date.parse(text);
      expect(modifiedTimeMs(local("x", { modifiedAt: text })), text).toBe(Number.isNaN(parsed) ? -Infinity : parsed);
    }
    expect(modifiedTimeMs(local("x", { modifiedAt: "" }))).toBe(-Infinity);
    // Texts the platform's lenient parser turns into dates are still not ISO date-times.
    for (const text of ["January 5, 2024", "1", "2024", "2024-06-01", "Sat, 01 Jun 2024 12:00:00 GMT", " 2024-06-01T12:00:00Z"]) {
      expect(modifiedTimeMs(local("x", { modifiedAt: text })), text).toBe(-Infinity);
    }
    // Instants spread over the years 100 to 9999, written in the canonical form.
    let seed = 7;
    for (let i = 0; i < 5000; i += 1) {
      seed = (seed * 48_271) % 2_147_483_647;
      const instant = -59_000_000_000_000 + (seed / 2_147_483_647) * 310_000_000_000_000;
      const text = new Date(Math.floor(instant)).toISOString();
      expect(modifiedTimeMs(local("x", { modifiedAt: text })), text).toBe(Date.parse(text));
    }
  });
});

describe("formatEvidenceBytes", () => {
  const cases: [unknown, string][] = [
    [0, "0 bytes"],
    [-4, "0 bytes"],
    ["12", "0 bytes"],
    [1, "1 byte"],
    [1.9, "1 byte"],
    [1023, "1023 bytes"],
    [1280, "1.3 KB"],
    [10_239, "10.0 KB"],
    [10_240, "10 KB"],
    [18_842_112, "18 MB"],
    [7_420_928, "7.1 MB"],
    [892_547_891, "851 MB"],
    [1_125_899_906_842_624, "1024 TB"],
  ];
  it.each(cases)("%j gives %s", (value, expected) => {
    expect(formatEvidenceBytes(value)).toBe(expected);
  });
});

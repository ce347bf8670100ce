import { describe, expect, it } from "vitest";
import { fileTypeLabel, formatBytes, formatRelativeDate } from "./format";

describe("formatBytes", () => {
  const cases: [number, string][] = [
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [Infinity, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [102_400, "100 KB"],
    [1_048_575, "1024 KB"],
    [18_842_112, "18.0 MB"],
    [892_547_891, "851 MB"],
    [145_719_808, "139 MB"],
    [1_580_462_387, "1.5 GB"],
    [1_099_511_627_776, "1.0 TB"],
    [1_125_899_906_842_624, "1024 TB"],
    [0.5, "1 B"],
  ];
  it.each(cases)("%d gives %s", (value, expected) => {
    expect(formatBytes(value)).toBe(expected);
  });
});

describe("formatRelativeDate", () => {
  const now = Date.parse("2025-06-01T12:00:00.000Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const day = 86_400_000;
  const cases: [string, string, string][] = [
    ["empty text", "", "Unknown"],
    ["not a date", "soon", "Unknown"],
    ["future", ago(-5 * day), "Today"],
    ["23 hours", ago(23 * 3_600_000), "Today"],
    ["1 day", ago(day), "Yesterday"],
    ["2 days", ago(2 * day), "2 days ago"],
    ["29 days 23 hours", ago(29 * day + 23 * 3_600_000), "29 days ago"],
    ["30 days", ago(30 * day), "1 month ago"],
    ["60 days", ago(60 * day), "2 months ago"],
    ["364 days", ago(364 * day), "12 months ago"],
    ["365 days", ago(365 * day), "1 year ago"],
    ["730 days", ago(730 * day), "2 years ago"],
  ];
  it.each(cases)("%s", (_name, text, expected) => {
    expect(formatRelativeDate(text, now)).toBe(expected);
  });
});

describe("fileTypeLabel", () => {
  const cases: [string, string | undefined, string][] = [
    ["Biology-notes.pdf", undefined, "PDF"],
    ["design-tool-installer.exe", undefined, "EXE"],
    ["readings-pack.zip.crdownload", undefined, "CRDO"],
    ["trailing.", undefined, "FILE"],
    ["Makefile", undefined, "FILE"],
    [".gitignore", undefined, "GITI"],
    ["Group project — final", "application/vnd.google-apps.document", "DOC"],
    ["notes.txt", "application/vnd.google-apps", "DOC"],
    ["scan.pdf", "application/pdf", "PDF"],
  ];
  it.each(cases)("%s (%s) gives %s", (name, mimeType, expected) => {
    expect(fileTypeLabel(name, mimeType)).toBe(expected);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { daysAgo, demoFiles } from "./demo-data";

describe("demo data", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("writes whole days before now as ISO text", () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse("2025-03-10T08:30:00.250Z"));
    expect(daysAgo(0)).toBe("2025-03-10T08:30:00.250Z");
    expect(daysAgo(42)).toBe("2025-01-27T08:30:00.250Z");
  });

  it("holds the eleven records in order, with paths only on local ones", () => {
    expect(demoFiles.map((f) => f.id)).toEqual([
      "local-biology-original",
      "local-biology-copy",
      "local-lecture-original",
      "local-lecture-copy",
      "local-installer",
      "local-recording",
      "local-partial",
      "local-empty",
      "local-recent",
      "drive-project",
      "drive-shared",
    ]);
    expect(demoFiles.filter((f) => f.source === "local").every((f) => f.path?.endsWith(`\\${f.name}`))).toBe(true);
    expect(demoFiles.find((f) => f.id === "local-recent")?.path).toBe(
      "C:\\Users\\Student\\Documents\\CHEM101-lab-report.docx",
    );
    expect(demoFiles.find((f) => f.id === "local-installer")?.path).toBe(
      "C:\\Users\\Student\\Downloads\\design-tool-installer.exe",
    );
    expect(demoFiles.filter((f) => f.source === "google-drive").map((f) => [f.path, f.driveFileId, f.canTrash])).toEqual([
      [undefined, "drive-project-1", true],
      [undefined, "drive-shared-1", false],
    ]);
    expect(demoFiles.filter((f) => f.downloadState !== undefined).map((f) => f.id)).toEqual(["local-partial"]);
    expect(demoFiles.find((f) => f.id === "drive-shared")?.createdAt).toBeUndefined();
  });
});

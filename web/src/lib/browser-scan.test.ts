import { afterEach, describe, expect, it } from "vitest";
import {
  browserFingerprintMaxBytes,
  describeError,
  fingerprintSameSizeFiles,
  scanDirectoryHandle,
  scanFolderInBrowser,
  type BrowserDirectoryHandle,
  type BrowserFile,
  type BrowserFileHandle,
  type FoundFile,
} from "./browser-scan";
import type { ScanWarning } from "./records";

const helloSha256 = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
const encoder = new TextEncoder();

function memoryFile(name: string, content: string | number, lastModified = 1_700_000_000_000): BrowserFile {
  // A number stands for a file of that size whose contents are never meant to matter.
  const bytes = encoder.encode(typeof content === "string" ? content : "x");
  return {
    name,
    size: typeof content === "string" ? bytes.length : content,
    lastModified,
    arrayBuffer: async () => bytes.slice().buffer,
  };
}

function file(name: string, content: string | number = ""): BrowserFileHandle {
  return { kind: "file", name, getFile: async () => memoryFile(name, content) };
}

function unreadableFile(name: string, error: unknown): BrowserFileHandle {
  return {
    kind: "file",
    name,
    getFile: async () => {
      throw error;
    },
  };
}

/** A folder; `failAfter` makes reading its entries fail after that many. `looked` counts entries taken. */
function folder(name: string, entries: (BrowserFileHandle | BrowserDirectoryHandle)[], failAfter?: number) {
  const handle = {
    kind: "directory" as const,
    name,
    looked: 0,
    async *values() {
      for (const entry of entries) {
        if (failAfter !== undefined && handle.looked >= failAfter) throw new Error("Folder vanished");
        handle.looked += 1;
        yield entry;
      }
    },
  };
  return handle;
}

function untouchable(name: string): BrowserDirectoryHandle {
  return {
    kind: "directory",
    name,
    values: () => {
      throw new Error(`${name} must not be entered`);
    },
  };
}

describe("scanDirectoryHandle", () => {
  it("skips hidden and tool folders, keeps walk order, hashes same-size files and collects warnings", async () => {
    const root = folder("Downloads", [
      untouchable(".git"),
      untouchable("node_modules"),
      untouchable("$RECYCLE.BIN"),
      unreadableFile(".env", new Error(".env must not be opened")),
      file("a.txt", "hello"),
      folder("old", [file("setup.exe", "hello"), file("big.part", "1234567"), unreadableFile("locked", new Error("Permission denied"))]),
      file("empty1"),
      file("empty2"),
      folder("broken", [file("kept.bin", "abc"), file("lost.bin", "xyz")], 1),
    ]);
    const session = await scanDirectoryHandle(root);

    expect(session.files.map((f) => f.path)).toEqual([
      "Downloads/a.txt",
      "Downloads/old/setup.exe",
      "Downloads/old/big.part",
      "Downloads/empty1",
      "Downloads/empty2",
      "Downloads/broken/kept.bin",
    ]);
    expect(session.files[1]).toStrictEqual({
      id: "browser:Downloads/old/setup.exe",
      source: "local",
      path: "Downloads/old/setup.exe",
      name: "setup.exe",
      sizeBytes: 5,
      modifiedAt: "2023-11-14T22:13:20.000Z",
      downloadState: "complete",
      canTrash: true,
      checksum: helloSha256,
      checksumAlgorithm: "sha256",
    });
    expect(session.files[0].checksum).toBe(helloSha256);
    expect(session.files.filter((f) => f.checksum !== undefined)).toHaveLength(2);
    expect(session.files[2].downloadState).toBe("partial");
    expect(session).toMatchObject({
      root: "Downloads",
      totalSizeBytes: 20,
      scannedDirectories: 3,
      scannedEntries: 10,
      skippedEntries: 4,
      truncated: false,
      warningCount: 2,
      warningsTruncated: false,
      warnings: [
        { path: "Downloads/old/locked", message: "Permission denied" },
        { path: "Downloads/broken", message: "Folder vanished" },
      ],
      runtime: "browser",
    });
  });

  it("stops at 10,000 files and sets the flag only when more is met", async () => {
    const files = (count: number, prefix = "f") => Array.from({ length: count }, (_, i) => file(`${prefix}${i}`, i + 1));
    interface Case {
      name: string;
      root: ReturnType<typeof folder>;
      listed: number;
      truncated: boolean;
    }
    const exact = folder("exact", files(10_000));
    const over = folder("over", files(10_005));
    const nestedInner = folder("inner", files(10_000));
    const nested = folder("nested", [nestedInner, folder("later", files(3, "g")), file("after")]);
    const cases: Case[] = [
      { name: "exactly 10,000", root: exact, listed: 10_000, truncated: false },
      { name: "more than 10,000", root: over, listed: 10_000, truncated: true },
      { name: "a folder met after the limit", root: nested, listed: 10_000, truncated: true },
    ];
    for (const c of cases) {
      const session = await scanDirectoryHandle(c.root);
      expect(session.files.length, c.name).toBe(c.listed);
      expect(session.truncated, c.name).toBe(c.truncated);
    }
    expect(over.looked).toBe(10_001);
    expect(nested.looked).toBe(2);
    expect((await scanDirectoryHandle(nested)).scannedDirectories).toBe(2);
  });

  it("keeps every warning, even past 100", async () => {
    const root = folder(
      "r",
      Array.from({ length: 150 }, (_, i) => unreadableFile(`x${i}`, "NotReadableError")),
    );
    const session = await scanDirectoryHandle(root);
    expect(session.warnings).toHaveLength(150);
    expect(session).toMatchObject({ warningCount: 150, warningsTruncated: false });
    expect(session.warnings[0]).toEqual({ path: "r/x0", message: "NotReadableError" });
  });
});

describe("fingerprintSameSizeFiles", () => {
  function found(name: string, size: number, fail = false): FoundFile {
    const browserFile = memoryFile(name, size);
    if (fail) browserFile.arrayBuffer = async () => Promise.reject(new Error("gone"));
    return { file: browserFile, record: { id: name, source: "local", path: `r/${name}`, name, sizeBytes: size, modifiedAt: "", canTrash: true } };
  }
  const cases: [string, FoundFile[], boolean[]][] = [
    ["two files of 5 bytes", [found("a", 5), found("b", 5)], [true, true]],
    ["a single file of 5 bytes", [found("a", 5), found("b", 6)], [false, false]],
    ["two empty files", [found("a", 0), found("b", 0)], [false, false]],
    ["two files just over 96 MiB", [found("a", browserFingerprintMaxBytes + 1), found("b", browserFingerprintMaxBytes + 1)], [false, false]],
    ["two files of exactly 96 MiB", [found("a", browserFingerprintMaxBytes), found("b", browserFingerprintMaxBytes)], [true, true]],
  ];
  it.each(cases)("%s", async (_name, files, hashed) => {
    const warnings: ScanWarning[] = [];
    await fingerprintSameSizeFiles(files, warnings);
    expect(files.map((f) => f.record.checksumAlgorithm === "sha256" && f.record.checksum?.length === 64)).toEqual(hashed);
    expect(warnings).toEqual([]);
  });

  it("turns a failed read into a warning and goes on", async () => {
    const files = [found("a", 9, true), found("b", 9)];
    const warnings: ScanWarning[] = [];
    await fingerprintSameSizeFiles(files, warnings);
    expect(warnings).toEqual([{ path: "r/a", message: "Could not fingerprint file: gone" }]);
    expect(files[0].record.checksum).toBeUndefined();
    expect(files[1].record.checksum).toHaveLength(64);
  });
});

describe("scanFolderInBrowser", () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).showDirectoryPicker;
  });

  const setPicker = (picker: () => Promise<BrowserDirectoryHandle>) => Object.assign(window, { showDirectoryPicker: picker });

  it("scans the chosen folder, yields null on cancel and passes other failures on", async () => {
    setPicker(async () => folder("Downloads", [file("x.iso", "data")]));
    const session = await scanFolderInBrowser();
    expect(session?.files.map((f) => f.path)).toEqual(["Downloads/x.iso"]);

    setPicker(async () => {
      throw new DOMException("The user aborted a request.", "AbortError");
    });
    expect(await scanFolderInBrowser()).toBeNull();

    const denied = new DOMException("Not allowed", "SecurityError");
    setPicker(async () => {
      throw denied;
    });
    await expect(scanFolderInBrowser()).rejects.toBe(denied);
  });
});

describe("describeError", () => {
  it("gives an error's message and any other value as text", () => {
    expect(describeError(new Error("boom"))).toBe("boom");
    expect(describeError("plain")).toBe("plain");
    expect(describeError(42)).toBe("42");
    expect(describeError(undefined)).toBe("undefined");
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import {
  browserDriveStatus,
  connectDrive,
  disconnectDrive,
  getDriveStatus,
  isDesktopRuntime,
  scanDrive,
  scanLocalFolder,
  trashDriveFiles,
  trashLocalFiles,
} from "./bridge";
import type { DriveScanResult, ScanResult } from "./records";

type Reply = (args: Record<string, unknown>) => unknown;

// A fake of the desktop host's bridge object: answers per command, records every call.
function installHost(replies: Record<string, Reply>) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    calls.push([command, args]);
    const reply = replies[command];
    if (reply === undefined) throw `Command ${command} not found`;
    return reply(args);
  });
  Object.assign(window, { __QUILLMERE_BRIDGE__: { invoke } });
  return calls;
}

afterEach(() => {
  delete (window as unknown as Record<string, unknown>).__QUILLMERE_BRIDGE__;
});

const scanResult: ScanResult = {
  root: "/home/u/Downloads",
  files: [
    {
      id: "f1",
      path: "/home/u/Downloads/a.txt",
      name: "a.txt",
      extension: "txt",
      sizeBytes: 3,
      modifiedMs: 0,
      createdMs: null,
      accessedMs: null,
      checksum: null,
      checksumAlgorithm: null,
    },
  ],
  totalSizeBytes: 3,
  scannedDirectories: 1,
  scannedEntries: 1,
  skippedEntries: 0,
  truncated: false,
  warningCount: 0,
  warningsTruncated: false,
  warnings: [],
};

describe("inside the desktop host", () => {
  it("sends exactly the commands and arguments of each wrapper", async () => {
    const status = { configured: true, connected: true, account: { emailAddress: "a@b.c" } };
    const trash = { trashedIds: ["x"], failed: [{ id: "y", message: "File changed since the scan" }] };
    const driveResult: DriveScanResult = {
      files: [
        {
          id: "d1",
          name: "n.pdf",
          sizeBytes: 9,
          modifiedAt: "2024-01-01T00:00:00Z",
          createdAt: null,
          lastViewedAt: null,
          mimeType: "application/pdf",
          checksum: "abc",
          checksumAlgorithm: "md5",
          parentId: "p",
          webViewLink: null,
          canTrash: true,
        },
      ],
      totalSizeBytes: 9,
      warningCount: 0,
      warnings: [],
      truncated: true,
    };
    const calls = installHost({
      choose_folder: () => "/home/u/Downloads",
      scan_folder: () => scanResult,
      trash_files: () => trash,
      google_drive_status: () => status,
      connect_google_drive: () => status,
      disconnect_google_drive: () => ({ configured: true, connected: false }),
      scan_google_drive: () => driveResult,
      trash_google_drive_files: () => trash,
    });
    expect(isDesktopRuntime()).toBe(true);

    const session = await scanLocalFolder();
    expect(session?.runtime).toBe("desktop");
    expect(session?.files[0]).toMatchObject({ id: "f1", source: "local", modifiedAt: "1970-01-01T00:00:00.000Z" });
    expect(await trashLocalFiles(["x", "y"])).toBe(trash);
    expect(await getDriveStatus()).toBe(status);
    expect(await connectDrive()).toBe(status);
    expect(await disconnectDrive()).toEqual({ configured: true, connected: false });
    const drive = await scanDrive();
    expect(drive.files[0]).toMatchObject({ id: "d1", source: "google-drive", canTrash: false });
    expect(await trashDriveFiles(["d1"])).toBe(trash);

    expect(calls).toEqual([
      ["choose_folder", {}],
      ["scan_folder", { root: "/home/u/Downloads" }],
      ["trash_files", { ids: ["x", "y"] }],
      ["google_drive_status", {}],
      ["connect_google_drive", {}],
      ["disconnect_google_drive", {}],
      ["scan_google_drive", {}],
      ["trash_google_drive_files", { ids: ["d1"] }],
    ]);
  });

  it("stops after a cancelled folder choice", async () => {
    const calls = installHost({ choose_folder: () => null, scan_folder: () => scanResult });
    expect(await scanLocalFolder()).toBeNull();
    expect(calls.map(([command]) => command)).toEqual(["choose_folder"]);
  });

  it("sends a long list whole and passes the back end's refusal through as text", async () => {
    const refusal = "At most 1000 files can be moved in one request.";
    const calls = installHost({
      trash_files: () => {
        throw refusal;
      },
    });
    const ids = Array.from({ length: 1500 }, (_, i) => `id-${i}`);
    await expect(trashLocalFiles(ids)).rejects.toBe(refusal);
    expect(calls).toEqual([["trash_files", { ids }]]);
  });
});

describe("in a plain browser", () => {
  it("answers the Drive status itself and refuses every other command", async () => {
    expect(isDesktopRuntime()).toBe(false);
    expect(await getDriveStatus()).toEqual({
      configured: false,
      connected: false,
      message: "Google Drive cleanup is available in the desktop app.",
    });
    expect(await getDriveStatus()).toBe(browserDriveStatus);
    const driveRefusal = "Google Drive cleanup is available in the Quillmere desktop app.";
    await expect(connectDrive()).rejects.toThrow(driveRefusal);
    await expect(disconnectDrive()).rejects.toThrow(driveRefusal);
    await expect(scanDrive()).rejects.toThrow(driveRefusal);
    await expect(trashDriveFiles(["a"])).rejects.toThrow(driveRefusal);
    await expect(trashLocalFiles(["a"])).rejects.toThrow(
      "The browser preview cannot use your Recycle Bin. Open Quillmere as a desktop app to move files safely.",
    );
  });

  it("scans through the browser's own picker, which jsdom lacks", async () => {
    await expect(scanLocalFolder()).rejects.toThrow(
      "Folder scanning is not available in this browser. Try the desktop app or a recent Chromium-based browser.",
    );
  });
});

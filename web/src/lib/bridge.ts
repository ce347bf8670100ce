// The one path from the front end to the back end: the host bridge object of the desktop window,
// one wrapper per command, and the refusals of a plain browser.

import { scanFolderInBrowser } from "./browser-scan";
import {
  mapDriveScanResult,
  mapScanResult,
  type DriveScanResult,
  type GoogleDriveStatus,
  type MappedDriveScanResult,
  type ScanResult,
  type ScanSession,
  type TrashResult,
} from "./records";

export { formatBytes, formatRelativeDate, fileTypeLabel } from "./format";

/** The object the desktop host places on the page's window; failures reject with the message text. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

const hostBridgeName = "__QUILLMERE_BRIDGE__";

export const browserTrashRefusal =
  "The browser preview cannot use your Recycle Bin. Open Quillmere as a desktop app to move files safely.";
export const driveDesktopOnlyRefusal = "Google Drive cleanup is available in the Quillmere desktop app.";

export const browserDriveStatus: GoogleDriveStatus = {
  configured: false,
  connected: false,
  message: "Google Drive cleanup is available in the desktop app.",
};

/** True inside the desktop window, where the host bridge object is a property of the window. */
export function isDesktopRuntime(): boolean {
  return typeof window !== "undefined" && hostBridgeName in window;
}

function hostBridge(): HostBridge {
  return (window as unknown as Record<string, HostBridge>)[hostBridgeName];
}

/** Sends one command; yields its decoded result or fails with the back end's message text. */
export function invokeCommand<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  return hostBridge().invoke(command, args ?? {}) as Promise<T>;
}

export async function requireDesktopRuntime(): Promise<void> {
  if (!isDesktopRuntime()) throw new Error(driveDesktopOnlyRefusal);
}

/** Picks and scans a folder through the back end; null when the picker was cancelled. */
export async function scanFolderWithDesktop(): Promise<ScanSession | null> {
  const root = await invokeCommand<string | null>("choose_folder");
  if (root === null) return null;
  const result = await invokeCommand<ScanResult>("scan_folder", { root });
  return mapScanResult(result);
}

export function scanLocalFolder(): Promise<ScanSession | null> {
  return isDesktopRuntime() ? scanFolderWithDesktop() : scanFolderInBrowser();
}

export async function trashLocalFiles(ids: string[]): Promise<TrashResult> {
  if (!isDesktopRuntime()) throw new Error(browserTrashRefusal);
  return invokeCommand<TrashResult>("trash_files", { ids });
}

export async function getDriveStatus(): Promise<GoogleDriveStatus> {
  if (!isDesktopRuntime()) return browserDriveStatus;
  return invokeCommand<GoogleDriveStatus>("google_drive_status");
}

export async function connectDrive(): Promise<GoogleDriveStatus> {
  await requireDesktopRuntime();
  return invokeCommand<GoogleDriveStatus>("connect_google_drive");
}

export async function disconnectDrive(): Promise<GoogleDriveStatus> {
  await requireDesktopRuntime();
  return invokeCommand<GoogleDriveStatus>("disconnect_google_drive");
}

export async function scanDrive(): Promise<MappedDriveScanResult> {
  await requireDesktopRuntime();
  const result = await invokeCommand<DriveScanResult>("scan_google_drive");
  return mapDriveScanResult(result);
}

export async function trashDriveFiles(ids: string[]): Promise<TrashResult> {
  await requireDesktopRuntime();
  return invokeCommand<TrashResult>("trash_google_drive_files", { ids });
}

// The folder scan of a plain browser: the File System Access directory picker, a bounded walk and
// Web Crypto SHA-256 checksums for files that share a size.

import { downloadStateFromName, type CleanupFile, type ScanSession, type ScanWarning } from "./records";

export const browserFileLimit = 10_000;
export const browserFingerprintMaxBytes = 100_663_296;
export const browserSkippedDirectories: readonly string[] = [
  ".git",
  ".idea",
  ".vscode",
  "node_modules",
  "$recycle.bin",
  "system volume information",
];

/** The part of a browser file object the scan uses. */
export interface BrowserFile {
  readonly name: string;
  readonly size: number;
  readonly lastModified: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface BrowserFileHandle {
  readonly kind: "file";
  readonly name: string;
  getFile(): Promise<BrowserFile>;
}

export interface BrowserDirectoryHandle {
  readonly kind: "directory";
  readonly name: string;
  values(): AsyncIterable<BrowserFileHandle | BrowserDirectoryHandle>;
}

/** A found file: the browser's file object (for its contents) and the record made for it. */
export interface FoundFile {
  file: BrowserFile;
  record: CleanupFile;
}

type DirectoryPicker = () => Promise<BrowserDirectoryHandle>;

/** The message of an error object, or any other value as text. */
export function describeError(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function directoryPicker(): DirectoryPicker | undefined {
  if (typeof window === "undefined") return undefined;
  const picker = (window as unknown as { showDirectoryPicker?: unknown }).showDirectoryPicker;
  return typeof picker === "function" ? (picker.bind(window) as DirectoryPicker) : undefined;
}

interface WalkState {
  found: FoundFile[];
  warnings: ScanWarning[];
  scannedDirectories: number;
  skippedEntries: number;
  truncated: boolean;
}

function recordFor(file: BrowserFile, path: string): CleanupFile {
  return {
    id: `browser:${path}`,
    source: "local",
    path,
    name: file.name,
    sizeBytes: file.size,
    modifiedAt: new Date(file.lastModified).toISOString(),
    downloadState: downloadStateFromName(file.name),
    canTrash: true,
  };
}

async function walkDirectory(directory: BrowserDirectoryHandle, path: string, state: WalkState): Promise<void> {
  if (state.found.length >= browserFileLimit) {
    state.truncated = true;
    return;
  }
  state.scannedDirectories += 1;
  try {
    for await (const entry of directory.values()) {
      if (state.found.length >= browserFileLimit) {
        state.truncated = true;
        return;
      }
      if (entry.name.startsWith(".")) {
        state.skippedEntries += 1;
        continue;
      }
      const entryPath = `${path}/${entry.name}`;
      if (entry.kind === "directory") {
        if (browserSkippedDirectories.includes(entry.name.toLowerCase())) {
          state.skippedEntries += 1;
        } else {
          await walkDirectory(entry, entryPath, state);
        }
        continue;
      }
      try {
        const file = await entry.getFile();
        state.found.push({ file, record: recordFor(file, entryPath) });
      } catch (error) {
        state.warnings.push({ path: entryPath, message: describeError(error) });
      }
    }
  } catch (error) {
    // Reading this folder's entries failed: keep what was taken and go on with the enclosing folder.
    state.warnings.push({ path, message: describeError(error) });
  }
}

/** Walks a chosen folder into a `ScanSession` with `runtime` "browser"; the picker is left out. */
export async function scanDirectoryHandle(root: BrowserDirectoryHandle): Promise<ScanSession> {
  const state: WalkState = { found: [], warnings: [], scannedDirectories: 0, skippedEntries: 0, truncated: false };
  await walkDirectory(root, root.name, state);
  await fingerprintSameSizeFiles(state.found, state.warnings);
  const files = state.found.map((found) => found.record);
  return {
    root: root.name,
    files,
    totalSizeBytes: files.reduce((sum, file) => sum + file.sizeBytes, 0),
    scannedDirectories: state.scannedDirectories,
    scannedEntries: files.length + state.skippedEntries,
    skippedEntries: state.skippedEntries,
    truncated: state.truncated,
    warningCount: state.warnings.length,
    warningsTruncated: false,
    warnings: state.warnings,
    runtime: "browser",
  };
}

/**
 * Asks for a folder with the browser's directory picker and scans it. Yields null when the user
 * cancels the picker; fails when the browser has no picker or the picker fails otherwise.
 */
export async function scanFolderInBrowser(): Promise<ScanSession | null> {
  const picker = directoryPicker();
  if (picker === undefined) {
    throw new Error(
      "Folder scanning is not available in this browser. Try the desktop app or a recent Chromium-based browser.",
    );
  }
  let root: BrowserDirectoryHandle;
  try {
    root = await picker();
  } catch (error) {
    if (isAbortError(error)) return null;
    throw error;
  }
  return scanDirectoryHandle(root);
}

function toHex(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += byte.toString(16).padStart(2, "0");
  return text;
}

/**
 * Gives every file of 1 byte to 96 MiB that shares its size with another found file a SHA-256
 * checksum, one file at a time; a file that cannot be read or hashed becomes a warning.
 */
export async function fingerprintSameSizeFiles(found: FoundFile[], warnings: ScanWarning[]): Promise<void> {
  const groups = new Map<number, FoundFile[]>();
  for (const item of found) {
    const size = item.record.sizeBytes;
    if (size <= 0 || size > browserFingerprintMaxBytes) continue;
    const group = groups.get(size);
    if (group === undefined) groups.set(size, [item]);
    else group.push(item);
  }
  for (const group of groups.values()) {
    if (group.length < 2) continue;
    for (const { file, record } of group) {
      try {
        const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
        record.checksum = toHex(new Uint8Array(digest));
        record.checksumAlgorithm = "sha256";
      } catch (error) {
        const message = `Could not fingerprint file: ${describeError(error)}`;
        warnings.push({ path: record.path ?? record.name, message });
      }
    }
  }
}

import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { App } from "./app";
import { scanResultOf } from "./lib/scan-result-fixture";
import type { DriveScanFile, DriveScanResult, GoogleDriveStatus, ScanFile } from "./lib/records";

type Handler = (args: Record<string, unknown>) => unknown;

const dayMs = 86_400_000;
const connected: GoogleDriveStatus = { configured: true, connected: true, account: { emailAddress: "sam@example.com" } };

/** Installs a fake host bridge; a handler's thrown value becomes the command's rejection. */
function installBridge(handlers: Record<string, Handler>) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    const handler = handlers[command];
    if (!handler) throw `Command ${command} not found`;
    return handler(args);
  });
  (window as unknown as Record<string, unknown>).__QUILLMERE_BRIDGE__ = { invoke };
  return invoke;
}

function sentCommands(invoke: ReturnType<typeof installBridge>): string[] {
  return invoke.mock.calls.map((call) => call[0]);
}

function scanFile(id: string, name: string, sizeBytes: number, ageDays: number): ScanFile {
  return {
    id,
    path: `/home/sam/Downloads/${name}`,
    name,
    extension: null,
    sizeBytes,
    modifiedMs: Date.now() - ageDays * dayMs,
    createdMs: null,
    accessedMs: null,
    checksum: null,
    checksumAlgorithm: null,
  };
}


function driveFile(id: string, name: string): DriveScanFile {
  return {
    id,
    name,
    sizeBytes: 0,
    modifiedAt: new Date(Date.now() - 100 * dayMs).toISOString(),
    createdAt: null,
    lastViewedAt: null,
    mimeType: "application/pdf",
    checksum: null,
    checksumAlgorithm: null,
    parentId: "folder-1",
    webViewLink: null,
    canTrash: true,
  };
}

function driveResult(files: DriveScanFile[], extra: Partial<DriveScanResult> = {}): DriveScanResult {
  return { files, totalSizeBytes: 0, warningCount: 0, warnings: [], truncated: false, ...extra };
}

async function toastText(): Promise<string> {
  const toast = await waitFor(() => {
    const found = document.querySelector(".toast p");
    expect(found).not.toBeNull();
    return found!;
  });
  return toast.textContent ?? "";
}

function nav(name: string) {
  return within(screen.getByRole("navigation", { name: "Primary navigation" })).getByRole("button", { name });
}

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>).__QUILLMERE_BRIDGE__;
  window.history.replaceState(null, "", "/");
});

describe("App workflows", () => {
  it("replaces all eleven demo records with the first local scan", async () => {
    const user = userEvent.setup();
    const invoke = installBridge({
      google_drive_status: () => connected,
      choose_folder: () => "/home/sam/Downloads",
      scan_folder: () =>
        scanResultOf([scanFile("a", "notes.txt", 0, 60), scanFile("b", "old.txt", 0, 90), scanFile("c", "new.txt", 5, 1)]),
    });
    render(<App />);
    expect(screen.getByText("Preview data")).toBeInTheDocument();
    await user.click(nav("Sources"));
    await user.click(screen.getByRole("button", { name: "Scan a folder" }));

    expect(await toastText()).toBe("Scan complete — 2 items are ready to review.");
    expect(invoke.mock.calls.find((call) => call[0] === "scan_folder")?.[1]).toEqual({ root: "/home/sam/Downloads" });
    // Back on the Overview, with no demo record of either source left.
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("0 B ready to review");
    expect(screen.getByText("3 files scanned just now")).toBeInTheDocument();
    expect(screen.getByText("0 files indexed locally")).toBeInTheDocument();
    expect(screen.queryByText("Preview data")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Scan a folder" })).toBeEnabled();
  });

  it("changes nothing when the folder picker is cancelled", async () => {
    const user = userEvent.setup();
    const invoke = installBridge({ google_drive_status: () => connected, choose_folder: () => null });
    render(<App />);
    await user.click(screen.getByRole("button", { name: "Scan a folder" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Scan a folder" })).toBeEnabled());

    expect(sentCommands(invoke)).toEqual(["google_drive_status", "choose_folder"]);
    expect(screen.getByText("Preview data")).toBeInTheDocument();
    expect(screen.getByText("9 files in this preview")).toBeInTheDocument();
    expect(document.querySelector(".toast")).toBeNull();
  });

  it("shows the truncation toast over the warning toast, and the back end's message on failure", async () => {
    const user = userEvent.setup();
    let reply: () => unknown = () => scanResultOf([], { truncated: true, warningCount: 4, scannedEntries: 12345 });
    installBridge({ google_drive_status: () => connected, choose_folder: () => "/x", scan_folder: () => reply() });
    render(<App />);
    await user.click(screen.getByRole("button", { name: "Scan a folder" }));
    expect(await toastText()).toBe("Scan paused at its safety limit — 0 suggestions are ready.");
    expect(screen.getByText("This scan is incomplete")).toBeInTheDocument();

    reply = () => {
      throw "The selected folder is no longer approved";
    };
    await user.click(screen.getByRole("button", { name: "Scan a folder" }));
    await waitFor(() => expect(document.querySelector(".toast--error")).not.toBeNull());
    expect(screen.getByRole("alert")).toHaveTextContent("The selected folder is no longer approved");
  });

  it("keeps failed local items selected when the local call fails and the Drive call succeeds", async () => {
    const user = userEvent.setup();
    const invoke = installBridge({
      google_drive_status: () => connected,
      choose_folder: () => "/home/sam/Downloads",
      scan_folder: () => scanResultOf([scanFile("l1", "a.txt", 0, 60), scanFile("l2", "b.txt", 0, 60)]),
      scan_google_drive: () =>
        driveResult([driveFile("d1", "c.pdf"), driveFile("d2", "d.pdf"), driveFile("d3", "e.pdf")]),
      trash_files: () => {
        throw "Too many items: at most 1000 can be moved at once";
      },
      trash_google_drive_files: (args) => ({ trashedIds: args.ids, failed: [] }),
    });
    render(<App />);
    await user.click(screen.getByRole("button", { name: "Scan a folder" }));
    await screen.findByText("2 files scanned just now");
    await user.click(screen.getByRole("button", { name: /^Google Drive/ }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: /Scan Drive/ }));
    await screen.findByText("3 files indexed locally");

    await user.click(nav("Review"));
    for (const name of ["a.txt", "b.txt", "c.pdf", "d.pdf", "e.pdf"]) {
      await user.click(screen.getByRole("button", { name: `Select ${name}` }));
    }
    await user.click(screen.getByRole("button", { name: "Move to Trash" }));
    const dialog = screen.getByRole("dialog", { name: "Confirm cleanup" });
    expect(within(dialog).getByRole("heading", { level: 2 })).toHaveTextContent("Move 5 items to Trash?");
    await user.click(within(dialog).getByRole("button", { name: "Move to Trash" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(screen.getByRole("alert")).toHaveTextContent("2 items could not be moved and remain selected.");
    expect(invoke.mock.calls.find((call) => call[0] === "trash_files")?.[1]).toEqual({ ids: ["l1", "l2"] });
    expect(screen.getByText("2 items selected")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Deselect a.txt" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "Deselect b.txt" })).toBeInTheDocument();
    expect(screen.queryByText("c.pdf")).not.toBeInTheDocument();

    await user.click(nav("History"));
    expect(screen.getAllByText("3 items reviewed")).toHaveLength(1);
  });

  it("removes the Drive files and the notice on disconnect and keeps local files", async () => {
    const user = userEvent.setup();
    installBridge({
      google_drive_status: () => connected,
      choose_folder: () => "/home/sam/Downloads",
      scan_folder: () => scanResultOf([scanFile("l1", "a.txt", 0, 60)]),
      scan_google_drive: () => driveResult([driveFile("d1", "c.pdf")], { warningCount: 3 }),
      disconnect_google_drive: () => ({ configured: true, connected: false }),
    });
    render(<App />);
    await user.click(screen.getByRole("button", { name: "Scan a folder" }));
    await screen.findByText("1 files scanned just now");
    await user.click(screen.getByRole("button", { name: /^Google Drive/ }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: /Scan Drive/ }));
    expect(await screen.findByText("3 Drive items were skipped while indexing.")).toBeInTheDocument();
    expect(await toastText()).toBe("Drive scan complete — 1 files indexed on this device.");

    await user.click(screen.getByRole("button", { name: /^Google Drive/ }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Disconnect" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(await toastText()).toBe("Google Drive disconnected and its local scan index was cleared.");
    expect(screen.queryByText("Google Drive scan needs attention")).not.toBeInTheDocument();
    expect(screen.getByText("Add cloud documents to your cleanup map")).toBeInTheDocument();
    await user.click(nav("Review"));
    expect(screen.getByRole("button", { name: "Select a.txt" })).toBeInTheDocument();
    expect(screen.queryByText("c.pdf")).not.toBeInTheDocument();
  });

  it("moves a protected file from the suggestions to the protected list", async () => {
    const user = userEvent.setup();
    installBridge({ google_drive_status: () => connected });
    window.history.replaceState(null, "", "/?view=review");
    render(<App />);
    await user.click(screen.getByRole("button", { name: "View details for design-tool-installer.exe" }));
    await user.click(screen.getByRole("button", { name: "Select design-tool-installer.exe" }));
    expect(screen.getByText("1 item selected")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Keep for this scan" }));

    expect(await toastText()).toBe("Protected for this scan. Quillmere will leave this file alone.");
    expect(screen.getByRole("tab", { name: /^All/ })).toHaveTextContent("5");
    expect(screen.getByRole("tab", { name: /^Protected/ })).toHaveTextContent("4");
    expect(document.querySelector(".selection-bar")).toBeNull();
    // The inspector moves on to the first listed suggestion.
    expect(document.querySelector(".inspector-title h3")).toHaveTextContent("Biology-notes (1).pdf");
    await user.click(screen.getByRole("tab", { name: /^Protected/ }));
    expect(screen.getByRole("button", { name: "View details for design-tool-installer.exe" })).toBeInTheDocument();
    expect(document.querySelectorAll(".file-row")).toHaveLength(4);
  });

  it("clears a toast after 4.2 s, an error after its own full 10 s", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
      installBridge({
        google_drive_status: () => connected,
        choose_folder: () => {
          throw "first failure";
        },
      });
      render(<App />);
      await user.click(screen.getByRole("button", { name: "Scan a folder" }));
      await screen.findByText("first failure");
      act(() => vi.advanceTimersByTime(6000));
      await user.click(screen.getByRole("button", { name: "Scan a folder" }));
      act(() => vi.advanceTimersByTime(6000));
      // The second error started its own timer, so it is still shown 6 s later.
      expect(screen.getByRole("alert")).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(4100));
      expect(screen.queryByRole("alert")).not.toBeInTheDocument();

      await user.click(nav("Review"));
      await user.click(screen.getByRole("button", { name: "Keep for this scan" }));
      expect(screen.getByRole("status")).toHaveTextContent("Protected for this scan.");
      act(() => vi.advanceTimersByTime(4300));
      expect(document.querySelector(".toast")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

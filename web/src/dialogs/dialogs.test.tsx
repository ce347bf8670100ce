import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GoogleDriveStatus, Recommendation } from "../lib/records";
import { ConfirmCleanupModal } from "./confirm-cleanup-modal";
import { DriveModal } from "./drive-modal";
import { errorText } from "./error-text";

afterEach(cleanup);

function recommendation(id: string, source: "local" | "google-drive"): Recommendation {
  return {
    id: `empty-file:${id}`,
    file: { id, source, name: `${id}.txt`, sizeBytes: 0, modifiedAt: "", canTrash: true },
    category: "empty-file",
    confidence: "medium",
    reviewBucket: "review",
    reclaimableBytes: 0,
    reason: "This file is empty.",
    evidence: [],
  };
}

/** An opener button and the cleanup dialog it shows, as the root component wires them. */
function Harness({ busy = false, onConfirm = () => {} }: { busy?: boolean; onConfirm?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <ConfirmCleanupModal
          count={1}
          bytes={0}
          items={[recommendation("a", "local")]}
          isDemo={false}
          busy={busy}
          onClose={() => setOpen(false)}
          onConfirm={onConfirm}
        />
      )}
    </>
  );
}

describe("Modal", () => {
  it("starts on Keep reviewing, wraps Tab at both ends and gives focus back on close", async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    render(<Harness onConfirm={onConfirm} />);
    await user.click(screen.getByRole("button", { name: "Open" }));
    const keep = screen.getByRole("button", { name: "Keep reviewing" });
    const close = screen.getByRole("button", { name: "Close" });
    const trash = screen.getByRole("button", { name: "Move to Trash" });
    expect(keep).toHaveFocus();

    await user.tab();
    expect(trash).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(trash).toHaveFocus();

    keep.focus();
    await user.keyboard("{Enter}");
    expect(onConfirm).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Open" })).toHaveFocus();
  });

  it("ignores Escape and the backdrop while busy and keeps Tab on the dialog", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(
      <ConfirmCleanupModal count={1} bytes={0} items={[recommendation("a", "local")]} isDemo={false} busy
        onClose={onClose} onConfirm={() => {}} />,
    );
    const dialog = screen.getByRole("dialog", { name: "Confirm cleanup" });
    expect(dialog).toHaveAttribute("aria-busy", "true");
    expect(screen.getByRole("button", { name: /Moving safely/ })).toBeDisabled();
    await user.keyboard("{Escape}");
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    await user.tab();
    expect(dialog).toHaveFocus();
  });

  it("closes on Escape and on the backdrop while dismissible, not on a press inside", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(<DriveModal status={{ configured: true, connected: false }} busy={false} onClose={onClose}
      onConnect={() => {}} onScan={() => {}} onDisconnect={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "Google Drive connection" });
    expect(dialog).toHaveFocus();
    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement!);
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("DriveModal endings", () => {
  const cases: { name: string; status: GoogleDriveStatus; texts: string[] }[] = [
    {
      name: "before the first status",
      status: { configured: false, connected: false },
      texts: ["Developer setup required", "Add the desktop OAuth client ID at build time, then restart Quillmere to enable sign-in.", "Got it"],
    },
    {
      name: "plain browser",
      status: { configured: false, connected: false, message: "Google Drive cleanup is available in the desktop app." },
      texts: ["Desktop app required", "Google Drive cleanup is available in the desktop app."],
    },
    {
      name: "capital Desktop only",
      status: { configured: false, connected: false, message: "Desktop client missing" },
      texts: ["Developer setup required", "Desktop client missing"],
    },
    {
      name: "configured",
      status: { configured: true, connected: false, message: "not shown here" },
      texts: ["What Google will ask for", "Connect Google Drive"],
    },
    {
      name: "connected without an address",
      status: { configured: true, connected: true, account: {} },
      texts: [
        "Your Drive is connected",
        "Quillmere can index file metadata. File contents are never downloaded for cleanup scoring.",
        "Scan Drive",
      ],
    },
  ];
  it("follows the status", () => {
    for (const c of cases) {
      render(<DriveModal status={c.status} busy={false} onClose={() => {}} onConnect={() => {}} onScan={() => {}}
        onDisconnect={() => {}} />);
      const text = screen.getByRole("dialog").textContent ?? "";
      for (const expected of c.texts) expect(text, c.name).toContain(expected);
      expect(text, c.name).not.toContain("not shown here");
      cleanup();
    }
  });
});

describe("ConfirmCleanupModal wording", () => {
  it("names the places the items can be restored from", () => {
    const { rerender } = render(
      <ConfirmCleanupModal count={2} bytes={0} items={[recommendation("a", "local"), recommendation("b", "google-drive")]}
        isDemo={false} busy={false} onClose={() => {}} onConfirm={() => {}} />,
    );
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Move 2 items to Trash?");
    expect(screen.getByText(/Recycle Bin or Trash and from Google Drive Trash\.$/)).toBeInTheDocument();
    rerender(
      <ConfirmCleanupModal count={1} bytes={0} items={[recommendation("b", "google-drive")]} isDemo={false} busy={false}
        onClose={() => {}} onConfirm={() => {}} />,
    );
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Move 1 item to Trash?");
    expect(screen.getByText("These files will remain recoverable from Google Drive Trash.")).toBeInTheDocument();
  });
});

describe("errorText", () => {
  const cases: { name: string; error: unknown; expected: string }[] = [
    { name: "error object", error: new Error("Disk full"), expected: "Disk full" },
    { name: "blank error message", error: new Error("   "), expected: "fallback" },
    { name: "text keeps its spaces", error: "  busy  ", expected: "  busy  " },
    { name: "empty text", error: "", expected: "fallback" },
    { name: "object message is trimmed", error: { message: "  denied " }, expected: "denied" },
    { name: "object with null message", error: { message: null }, expected: "fallback" },
    { name: "null", error: null, expected: "fallback" },
    { name: "number", error: 42, expected: "fallback" },
  ];
  it("gives the failure's own message or the fallback", () => {
    for (const c of cases) expect(errorText(c.error, "fallback"), c.name).toBe(c.expected);
  });
});

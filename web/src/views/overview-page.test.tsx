import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ScanSession } from "../lib/records";
import { OverviewPage, type OverviewPageProps } from "./overview-page";

afterEach(cleanup);

const base: OverviewPageProps = {
  totalBytes: 0,
  totalSuggestions: 0,
  safeCount: 0,
  safeBytes: 0,
  reviewCount: 0,
  protectedCount: 0,
  scannedCount: 0,
  driveCount: 0,
  driveStatus: { configured: false, connected: false },
  driveScanNotice: null,
  isDemo: false,
  session: null,
  history: [],
  onReview: () => {},
  onScan: () => {},
  onConnectDrive: () => {},
  onSources: () => {},
};

function session(extra: Partial<ScanSession>): ScanSession {
  return {
    root: "/home/sam/Downloads", files: [], totalSizeBytes: 0, scannedDirectories: 1, scannedEntries: 0,
    skippedEntries: 0, truncated: false, warningCount: 0, warningsTruncated: false, warnings: [], runtime: "desktop",
    ...extra,
  };
}

function ringProgress(): string {
  return (document.querySelector(".space-orbit__ring") as HTMLElement).style.getPropertyValue("--progress");
}

describe("OverviewPage", () => {
  it("with no suggestions offers another scan and reads 0 B and 38 %", async () => {
    const user = userEvent.setup();
    const onScan = vi.fn();
    render(<OverviewPage {...base} onScan={onScan} />);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("0 B ready to review");
    expect(screen.getByText(/Your space looks wonderfully clear/)).toBeInTheDocument();
    expect(screen.getByText("across 0 items")).toBeInTheDocument();
    expect(ringProgress()).toBe("38%");
    expect(screen.getAllByText("00")).toHaveLength(3);
    expect(screen.getByText("Choose a folder")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: /Scan another folder/ }));
    expect(onScan).toHaveBeenCalledTimes(1);
  });

  it("counts one suggestion in the singular, caps the ring at 86 % and pads card counts", () => {
    const { rerender } = render(<OverviewPage {...base} totalSuggestions={1} safeCount={7} reviewCount={12} protectedCount={123} />);
    expect(screen.getByText(/Quillmere found 1 file that may be finished with\./)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Review 1 suggestions/ })).toBeInTheDocument();
    expect(ringProgress()).toBe("43%");
    expect(Array.from(document.querySelectorAll(".insight-card__top strong"), (node) => node.textContent)).toEqual(["07", "12", "123"]);
    rerender(<OverviewPage {...base} totalSuggestions={10} />);
    expect(ringProgress()).toBe("86%");
  });

  it("shows only the truncation notice when a scan is both truncated and has warnings, then the Drive notice", () => {
    const { rerender } = render(
      <OverviewPage {...base} session={session({ truncated: true, warningCount: 2, scannedEntries: 100000 })} driveScanNotice="1 Drive item was skipped while indexing." />,
    );
    const notices = screen.getAllByRole("status");
    expect(notices).toHaveLength(2);
    expect(notices[0]).toHaveTextContent("This scan is incomplete");
    expect(notices[0]).toHaveTextContent(`Quillmere reached its safety limit after ${(100000).toLocaleString()} entries.`);
    expect(notices[1]).toHaveTextContent("Google Drive scan needs attention1 Drive item was skipped while indexing.");
    expect(screen.getByText("0 files scanned just now · 2 unreadable")).toBeInTheDocument();

    rerender(<OverviewPage {...base} session={session({ warningCount: 1 })} />);
    expect(screen.getByRole("status")).toHaveTextContent(
      "Some items could not be read1 item was unreadable, so the review may not include everything in this folder.",
    );
  });
});

import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CleanupAnalysis, CleanupFile, ReviewFilter, SortMode } from "../lib/records";
import { ReviewPage } from "./review-page";
import { compareByName, shortenPath, sortItems } from "./review-sort";

afterEach(cleanup);

function file(id: string, name: string, extra: Partial<CleanupFile> = {}): CleanupFile {
  return { id, source: "local", path: `/home/sam/${name}`, name, sizeBytes: 10, modifiedAt: "2024-01-01T00:00:00.000Z", canTrash: true, ...extra };
}

describe("sorting", () => {
  it("orders names naturally, ignoring case, and keeps ties in their given order", () => {
    const files = [file("1", "Report (10).pdf"), file("2", "report (2).pdf"), file("3", "REPORT (2).pdf"), file("4", "alpha.pdf")];
    expect(sortItems(files, "name", (f) => f).map((f) => f.id)).toEqual(["4", "2", "3", "1"]);
    expect(compareByName(file("a", "Résumé"), file("b", "resume"))).toBe(0);
  });

  it("puts unparsable dates with the oldest and leaves the list untouched", () => {
    const files = [file("bad", "a", { modifiedAt: "" }), file("new", "b", { modifiedAt: "2025-01-01T00:00:00.000Z" }), file("old", "c")];
    const snapshot = [...files];
    expect(sortItems(files, "newest", (f) => f).map((f) => f.id)).toEqual(["new", "old", "bad"]);
    expect(sortItems(files, "oldest", (f) => f).map((f) => f.id)).toEqual(["bad", "old", "new"]);
    expect(sortItems(files, "recommended", (f) => f)).toBe(files);
    expect(files).toEqual(snapshot);
  });

  it("sorts by size and by type label, with the name breaking ties", () => {
    const files = [file("z", "z.pdf", { sizeBytes: 5 }), file("a", "a.zip", { sizeBytes: 5 }), file("big", "m.exe", { sizeBytes: 9 })];
    expect(sortItems(files, "largest", (f) => f).map((f) => f.id)).toEqual(["big", "a", "z"]);
    expect(sortItems(files, "smallest", (f) => f).map((f) => f.id)).toEqual(["a", "z", "big"]);
    expect(sortItems(files, "type", (f) => f).map((f) => f.id)).toEqual(["big", "z", "a"]);
  });
});

describe("shortenPath", () => {
  it("keeps paths of up to 42 characters and cuts longer ones to their last three pieces", () => {
    const exact = "C:\\Users\\Student\\Downloads\\abcdefghijk.pdf";
    expect(exact).toHaveLength(42);
    expect(shortenPath(exact)).toBe(exact);
    expect(shortenPath("C:\\Users\\Student\\Downloads\\abcdefghijkl.pdf")).toBe("…/Student/Downloads/abcdefghijkl.pdf");
    expect(shortenPath("/a-very-long-folder-name/with-more-text/x.pdf")).toBe("…/a-very-long-folder-name/with-more-text/x.pdf");
  });
});

const biology = file("bio", "Biology-notes (1).pdf");
const empty = file("empty", "Untitled.txt", { sizeBytes: 0 });
const recent = file("recent", "CHEM101-notes.docx");
const analysis: CleanupAnalysis = {
  recommendations: [
    { id: "exact-duplicate:bio", file: biology, category: "exact-duplicate", confidence: "high", reviewBucket: "safe-win",
      reclaimableBytes: 10, reason: "Exact duplicate of “Biology-notes.pdf”.", evidence: ["Both files are 10 bytes."] },
    { id: "empty-file:empty", file: empty, category: "empty-file", confidence: "medium", reviewBucket: "review",
      reclaimableBytes: 0, reason: "This file is empty.", evidence: [] },
  ],
  protectedFiles: [{ file: recent, reason: "recent" }],
  totalReclaimableBytes: 10,
  countsByCategory: { "exact-duplicate": 1, "incomplete-download": 0, "empty-file": 1, "copy-variant": 0, "old-large-download": 0 },
};

/** The Review view with its state held as the root component holds it. */
function Harness({ initialActive = "bio", cleanupAvailable = true }: { initialActive?: string | null; cleanupAvailable?: boolean }) {
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [activeId, setActiveId] = useState<string | null>(initialActive);
  const [filter, setFilter] = useState<ReviewFilter>("all");
  const [sort, setSort] = useState<SortMode>("recommended");
  const [searchTerm, setSearchTerm] = useState("");
  const toggle = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return (
    <ReviewPage analysis={analysis} selected={selected} selectedBytes={0} activeId={activeId} filter={filter} sort={sort}
      searchTerm={searchTerm} cleanupAvailable={cleanupAvailable} isCleaning={false} onSearch={setSearchTerm}
      onFilter={setFilter} onSort={setSort} onSelect={toggle} onActive={setActiveId} onProtect={vi.fn()} onTrash={vi.fn()} />
  );
}

function inspectedName(): string | null | undefined {
  return document.querySelector(".inspector-title h3")?.textContent;
}

describe("ReviewPage", () => {
  it("searches names only, keeps the tab counts and moves the active file to the first listed", async () => {
    const user = userEvent.setup();
    render(<Harness initialActive="empty" />);
    expect(inspectedName()).toBe("Untitled.txt");
    await user.type(screen.getByPlaceholderText("Search suggestions"), "  NOTES ");
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["All2", "Safe wins1", "Needs a look1", "Protected1"]);
    expect(document.querySelectorAll(".file-row")).toHaveLength(1);
    expect(inspectedName()).toBe("Biology-notes (1).pdf");

    await user.click(screen.getByRole("tab", { name: /^Protected/ }));
    expect(screen.getByRole("tab", { name: /^Protected/ })).toHaveAttribute("aria-selected", "true");
    expect(inspectedName()).toBe("CHEM101-notes.docx");
    expect(screen.getByText("Changed recently — left alone", { selector: ".reason-cell small" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Keep for this scan" })).not.toBeInTheDocument();

    await user.clear(screen.getByPlaceholderText("Search suggestions"));
    await user.type(screen.getByPlaceholderText("Search suggestions"), "nothing-like-this");
    expect(screen.getByText("Nothing in this view")).toBeInTheDocument();
    expect(screen.getByText("Select a file")).toBeInTheDocument();
  });

  it("selects from the check box without changing the active file, and counts the selection", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole("button", { name: "Select Untitled.txt" }));
    expect(inspectedName()).toBe("Biology-notes (1).pdf");
    expect(screen.getByRole("button", { name: "Deselect Untitled.txt" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("1 item selected")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Select for cleanup" }));
    expect(screen.getByText("2 items selected")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Selected for cleanup" })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "View details for Untitled.txt" }));
    expect(inspectedName()).toBe("Untitled.txt");
  });

  it("shows the browser banner and a disabled trash button when cleanup is not available", async () => {
    const user = userEvent.setup();
    render(<Harness cleanupAvailable={false} />);
    expect(screen.getByRole("note")).toHaveTextContent("Review mode only in this browser");
    await user.click(screen.getByRole("button", { name: "Select Untitled.txt" }));
    expect(screen.getByRole("button", { name: "Desktop app required" })).toBeDisabled();
  });
});

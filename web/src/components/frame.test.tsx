import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Sidebar } from "./sidebar";
import { greeting, Topbar } from "./topbar";

afterEach(cleanup);

describe("greeting", () => {
  it("changes at noon and at six in the evening", () => {
    const cases: [string, string][] = [
      ["00:00", "Good morning"],
      ["11:59", "Good morning"],
      ["12:00", "Good afternoon"],
      ["17:59", "Good afternoon"],
      ["18:00", "Good evening"],
      ["23:59", "Good evening"],
    ];
    for (const [time, expected] of cases) {
      expect(greeting(new Date(`2025-03-04T${time}:00`)), time).toBe(expected);
    }
  });
});

describe("Sidebar and Topbar", () => {
  it("marks the current view, navigates and closes from the backdrop", async () => {
    const user = userEvent.setup();
    const onNavigate = vi.fn();
    const onClose = vi.fn();
    render(<Sidebar view="settings" open onNavigate={onNavigate} onClose={onClose} />);
    expect(screen.getByRole("button", { name: "Settings" })).toHaveClass("nav-item--active");
    expect(document.querySelectorAll(".primary-nav .nav-item--active")).toHaveLength(0);
    expect(document.querySelector("#primary-sidebar")).toHaveClass("sidebar", "sidebar--open");
    await user.click(screen.getByRole("button", { name: "History" }));
    expect(onNavigate).toHaveBeenCalledWith("history");
    await user.click(screen.getByRole("button", { name: "Close navigation" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows the scan state and the drawer state", () => {
    const props = { isDemo: true, navigationOpen: true, onMenu: () => {}, onScan: () => {} };
    const { rerender } = render(<Topbar {...props} isScanning />);
    expect(screen.getByRole("button", { name: "Scanning…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Open navigation" })).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByText("Preview data")).toBeInTheDocument();
    rerender(<Topbar {...props} isDemo={false} isScanning={false} />);
    expect(screen.getByRole("button", { name: "Scan a folder" })).toBeEnabled();
    expect(screen.queryByText("Preview data")).not.toBeInTheDocument();
  });
});

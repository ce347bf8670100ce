import { HardDrive, History, House, Leaf, ScanSearch, Settings, ShieldCheck, type LucideIcon } from "lucide-react";
import { useEffect, useRef, type RefObject } from "react";
import type { ViewId } from "../lib/records";
import { useMediaQuery } from "../lib/use-media-query";

export interface NavigationItem {
  id: ViewId;
  label: string;
  icon: LucideIcon;
}

export const navigationItems: NavigationItem[] = [
  { id: "overview", label: "Overview", icon: House },
  { id: "review", label: "Review", icon: ScanSearch },
  { id: "sources", label: "Sources", icon: HardDrive },
  { id: "history", label: "History", icon: History },
];

export interface SidebarProps {
  view: ViewId;
  open: boolean;
  onNavigate: (view: ViewId) => void;
  onClose: () => void;
}

const focusableSelector = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Whether the sidebar is shown as a drawer (narrow windows). */
export function useDrawerLayout(): boolean {
  return useMediaQuery("(max-width: 980px)");
}

// While the drawer is open it holds the focus: it takes it on opening, Tab cycles through the
// backdrop and the drawer, and on closing the focus goes back to the menu button.
function useDrawerFocus(active: boolean, sidebar: RefObject<HTMLElement | null>, backdrop: RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (!active) return;
    sidebar.current?.querySelector<HTMLElement>(focusableSelector)?.focus();
    function handleKey(event: KeyboardEvent) {
      if (event.key !== "Tab" || !sidebar.current) return;
      const focusable = [
        ...(backdrop.current ? [backdrop.current] : []),
        ...sidebar.current.querySelectorAll<HTMLElement>(focusableSelector),
      ];
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const inside = focusable.includes(document.activeElement as HTMLElement);
      if (event.shiftKey && (document.activeElement === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    }
    document.addEventListener("keydown", handleKey);
    return () => {
      document.removeEventListener("keydown", handleKey);
      document.querySelector<HTMLElement>('[aria-controls="primary-sidebar"]')?.focus();
    };
  }, [active, sidebar, backdrop]);
}

export function Sidebar({ view, open, onNavigate, onClose }: SidebarProps) {
  const sidebarRef = useRef<HTMLElement>(null);
  const backdropRef = useRef<HTMLButtonElement>(null);
  const drawer = useDrawerLayout();
  useDrawerFocus(open && drawer, sidebarRef, backdropRef);
  return (
    <>
      {open && (
        <button
          ref={backdropRef}
          type="button"
          className="sidebar-backdrop"
          aria-label="Close navigation"
          onClick={onClose}
        />
      )}
      <aside ref={sidebarRef} id="primary-sidebar" className={open ? "sidebar sidebar--open" : "sidebar"} aria-label="Sidebar">
        <div className="brand-lockup">
          <div className="brand-mark" aria-hidden="true">
            <Leaf size={20} />
            <span />
          </div>
          <div>
            <strong>Quillmere</strong>
            <small>Cleanup companion</small>
          </div>
        </div>
        <nav className="primary-nav" aria-label="Primary navigation">
          <div className="nav-eyebrow">Workspace</div>
          {navigationItems.map((item) => {
            const Icon = item.icon;
            return (
              <button
                key={item.id}
                type="button"
                className={item.id === view ? "nav-item nav-item--active" : "nav-item"}
                aria-current={item.id === view ? "page" : undefined}
                onClick={() => onNavigate(item.id)}
              >
                <Icon size={18} />
                <span>{item.label}</span>
                {item.id === "review" && <span className="nav-dot" />}
              </button>
            );
          })}
        </nav>
        <div className="sidebar-spacer" />
        <div className="privacy-note">
          <span className="privacy-note__icon">
            <ShieldCheck size={18} />
          </span>
          <div>
            <strong>Private by design</strong>
            <p>File contents stay on your device. Nothing moves without your say.</p>
          </div>
        </div>
        <button
          type="button"
          className={view === "settings" ? "nav-item nav-item--active" : "nav-item"}
          aria-current={view === "settings" ? "page" : undefined}
          onClick={() => onNavigate("settings")}
        >
          <Settings size={18} />
          <span>Settings</span>
        </button>
        <div className="profile-chip">
          <span className="profile-avatar">QM</span>
          <div>
            <strong>Local workspace</strong>
            <small>On-device</small>
          </div>
        </div>
      </aside>
    </>
  );
}

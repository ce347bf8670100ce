import { HardDrive, History, House, Leaf, ScanSearch, Settings, ShieldCheck, type LucideIcon } from "lucide-react";
import type { ViewId } from "../lib/records";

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

export function Sidebar({ view, open, onNavigate, onClose }: SidebarProps) {
  return (
    <>
      {open && (
        <button type="button" className="sidebar-backdrop" aria-label="Close navigation" onClick={onClose} />
      )}
      <aside id="primary-sidebar" className={open ? "sidebar sidebar--open" : "sidebar"}>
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

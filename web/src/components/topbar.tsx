import { Menu, RefreshCw, ScanSearch, Sparkles } from "lucide-react";

/** The greeting for the hour of the given local time. */
export function greeting(now: Date = new Date()): string {
  const hour = now.getHours();
  if (hour < 12) return "Good morning";
  if (hour < 18) return "Good afternoon";
  return "Good evening";
}

export interface TopbarProps {
  isDemo: boolean;
  isScanning: boolean;
  navigationOpen: boolean;
  onMenu: () => void;
  onScan: () => void;
}

export function Topbar({ isDemo, isScanning, navigationOpen, onMenu, onScan }: TopbarProps) {
  return (
    <header className="topbar">
      <button
        type="button"
        className="icon-button mobile-menu"
        aria-label="Open navigation"
        aria-controls="primary-sidebar"
        aria-expanded={navigationOpen}
        onClick={onMenu}
      >
        <Menu size={20} />
      </button>
      <div className="topbar-title">
        <span>{greeting()}</span>
        {isDemo && (
          <span className="preview-badge">
            <Sparkles size={12} /> Preview data
          </span>
        )}
      </div>
      <div className="topbar-actions">
        <button type="button" className="scan-button" onClick={onScan} disabled={isScanning}>
          {isScanning ? (
            <>
              <RefreshCw size={17} className="spin" />
              Scanning…
            </>
          ) : (
            <>
              <ScanSearch size={17} />
              Scan a folder
            </>
          )}
        </button>
      </div>
    </header>
  );
}

import { Cloud, FolderOpen, LockKeyhole, RefreshCw, ScanSearch } from "lucide-react";
import type { GoogleDriveStatus, ScanSession } from "../lib/records";

export interface SourcesPageProps {
  session: ScanSession | null;
  isDemo: boolean;
  scannedCount: number;
  driveCount: number;
  driveStatus: GoogleDriveStatus;
  driveBusy: boolean;
  onScan: () => void;
  onDrive: () => void;
}

export function SourcesPage({ session, isDemo, scannedCount, driveCount, driveStatus, driveBusy, onScan, onDrive }: SourcesPageProps) {
  const email = driveStatus.account?.emailAddress;
  return (
    <div className="page simple-page">
      <div className="page-heading">
        <div>
          <div className="eyebrow">Sources</div>
          <h1>Choose where Quillmere can look</h1>
          <p>We only scan folders and services you deliberately connect.</p>
        </div>
      </div>
      <div className="source-card-grid">
        <article className="source-manage-card source-manage-card--local">
          <span className="source-manage-card__icon">
            <FolderOpen size={27} />
          </span>
          <span className="status-pill status-pill--connected">
            <span /> {session ? "Connected" : "Available"}
          </span>
          <h2>This computer</h2>
          <p>{session ? `Scanning ${session.root}.` : "Choose Downloads, Documents, Desktop, or another folder."}</p>
          <div className="source-stat">
            <strong>{scannedCount}</strong>
            <span>{isDemo ? "files in preview" : "files scanned"}</span>
          </div>
          <button type="button" className="primary-button" onClick={onScan}>
            <ScanSearch size={17} />
            {session ? "Scan another folder" : "Choose a folder"}
          </button>
        </article>
        <article className="source-manage-card source-manage-card--drive">
          <span className="source-manage-card__icon">
            <Cloud size={27} />
          </span>
          {driveStatus.connected ? (
            <span className="status-pill status-pill--connected">
              <span /> Connected
            </span>
          ) : (
            <span className="status-pill status-pill--setup">Optional</span>
          )}
          <h2>Google Drive</h2>
          <p>
            {driveStatus.connected
              ? `Connected${email ? ` as ${email}` : ""}. Drive metadata stays on this device.`
              : "Review Google Docs, PDFs, and uploads alongside local files."}
          </p>
          <div className="source-stat">
            <strong>{driveCount}</strong>
            <span>{isDemo ? "preview items" : "indexed items"}</span>
          </div>
          <button type="button" className="secondary-button" onClick={onDrive} disabled={driveBusy}>
            {driveBusy ? <RefreshCw size={17} className="spin" /> : <Cloud size={17} />}
            {driveStatus.connected ? "Manage Drive" : "Set up Drive"}
          </button>
        </article>
      </div>
      <div className="permission-banner">
        <LockKeyhole size={20} />
        <div>
          <strong>Your permission is the boundary</strong>
          <p>Quillmere cannot see outside folders you choose. Local file contents and fingerprints stay on this device.</p>
        </div>
      </div>
    </div>
  );
}

import { ArrowRight, Cloud, Info, RefreshCw, ScanSearch, ShieldCheck } from "lucide-react";
import type { GoogleDriveStatus } from "../lib/records";
import { Modal } from "./modal";

export interface DriveModalProps {
  status: GoogleDriveStatus;
  busy: boolean;
  onClose: () => void;
  onConnect: () => void;
  onScan: () => void;
  onDisconnect: () => void;
}

export function DriveModal({ status, busy, onClose, onConnect, onScan, onDisconnect }: DriveModalProps) {
  const email = status.account?.emailAddress;
  return (
    <Modal ariaLabel="Google Drive connection" onClose={onClose} dismissible={!busy}>
      <div className="drive-modal-art">
        <Cloud size={32} />
        <span className="drive-dot drive-dot--one" />
        <span className="drive-dot drive-dot--two" />
        <span className="drive-dot drive-dot--three" />
      </div>
      <div className="eyebrow">Google Drive integration</div>
      <h2>{status.connected ? "Your Drive is connected" : "Bring cloud clutter into view"}</h2>
      <p>
        {status.connected
          ? `Quillmere can index file metadata${email ? ` for ${email}` : ""}. File contents are never downloaded for cleanup scoring.`
          : "Google requires an OAuth application and restricted-scope verification before Quillmere can inspect an entire Drive."}
      </p>
      {status.connected ? (
        <>
          <div className="modal-note modal-note--connected">
            <ShieldCheck size={18} />
            <div>
              <strong>Metadata only, processed locally</strong>
              Cleanup still requires a separate review and moves chosen files to Drive Trash for recovery.
            </div>
          </div>
          <div className="modal-actions drive-modal-actions">
            <button type="button" className="secondary-button" onClick={onDisconnect} disabled={busy}>
              Disconnect
            </button>
            <button type="button" className="primary-button" onClick={onScan} disabled={busy}>
              {busy ? (
                <>
                  <RefreshCw size={17} className="spin" />
                  Scanning…
                </>
              ) : (
                <>
                  <ScanSearch size={17} />
                  Scan Drive
                </>
              )}
            </button>
          </div>
        </>
      ) : status.configured ? (
        <>
          <div className="modal-note">
            <Info size={18} />
            <div>
              <strong>What Google will ask for</strong>
              Permission to view and manage Drive metadata. Quillmere does not request document-content access.
            </div>
          </div>
          <button type="button" className="primary-button modal-primary" onClick={onConnect} disabled={busy}>
            {busy ? (
              <>
                <RefreshCw size={17} className="spin" />
                Waiting for Google…
              </>
            ) : (
              <>
                <Cloud size={17} />
                Connect Google Drive
              </>
            )}
          </button>
        </>
      ) : (
        <>
          <div className="modal-note">
            <Info size={18} />
            <div>
              <strong>{status.message?.includes("desktop") ? "Desktop app required" : "Developer setup required"}</strong>
              {status.message ||
                "Add the desktop OAuth client ID at build time, then restart Quillmere to enable sign-in."}
            </div>
          </div>
          <button type="button" className="primary-button modal-primary" onClick={onClose}>
            Got it
            <ArrowRight size={17} />
          </button>
        </>
      )}
    </Modal>
  );
}

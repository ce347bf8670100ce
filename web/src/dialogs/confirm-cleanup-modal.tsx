import { RefreshCw, Sparkles, Trash2 } from "lucide-react";
import { FileBadge } from "../components/file-badge";
import { formatBytes } from "../lib/format";
import type { Recommendation } from "../lib/records";
import { Modal } from "./modal";

export interface ConfirmCleanupModalProps {
  count: number;
  bytes: number;
  items: Recommendation[];
  isDemo: boolean;
  busy: boolean;
  onClose: () => void;
  onConfirm: () => void;
}

function recoveryText(items: Recommendation[]): string {
  const hasLocal = items.some((item) => item.file.source === "local");
  const hasDrive = items.some((item) => item.file.source === "google-drive");
  if (hasLocal && hasDrive) {
    return "These files will remain recoverable from your computer's Recycle Bin or Trash and from Google Drive Trash.";
  }
  if (hasDrive) return "These files will remain recoverable from Google Drive Trash.";
  return "These files will remain recoverable from your computer's Recycle Bin or Trash.";
}

export function ConfirmCleanupModal({ count, bytes, items, isDemo, busy, onClose, onConfirm }: ConfirmCleanupModalProps) {
  return (
    <Modal ariaLabel="Confirm cleanup" onClose={onClose} dismissible={!busy} compact>
      <div className="confirm-icon">
        <Trash2 size={24} />
      </div>
      <div className="eyebrow">Final check</div>
      <h2>{isDemo ? "Preview this cleanup?" : `Move ${count} ${count === 1 ? "item" : "items"} to Trash?`}</h2>
      <p>{isDemo ? "This is sample data, so no files will be touched." : recoveryText(items)}</p>
      <div className="confirm-summary">
        <span>{count} selected</span>
        <strong>{formatBytes(bytes)}</strong>
      </div>
      <ul className="confirm-file-list" aria-label="Files selected for cleanup">
        {items.map((item) => (
          <li key={item.file.id} className="confirm-file-row">
            <FileBadge name={item.file.name} mimeType={item.file.mimeType} />
            <div>
              <strong>{item.file.name}</strong>
              <small>{item.file.source === "local" ? "This computer" : "Google Drive"}</small>
            </div>
            <span>{formatBytes(item.file.sizeBytes)}</span>
          </li>
        ))}
      </ul>
      <div className="modal-actions">
        <button type="button" className="secondary-button" data-autofocus onClick={onClose} disabled={busy}>
          Keep reviewing
        </button>
        <button type="button" className="trash-button" onClick={onConfirm} disabled={busy}>
          {busy ? (
            <>
              <RefreshCw size={17} className="spin" />
              Moving safely…
            </>
          ) : isDemo ? (
            <>
              <Sparkles size={17} />
              Run preview
            </>
          ) : (
            <>
              <Trash2 size={17} />
              Move to Trash
            </>
          )}
        </button>
      </div>
    </Modal>
  );
}

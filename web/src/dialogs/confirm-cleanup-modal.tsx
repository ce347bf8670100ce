import { useRef, type CSSProperties } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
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

const rowHeight = 58;

// The selected files as a windowed list: only the rows near the list's visible part are in the
// page, each telling its position and the list's size.
function ConfirmFileList({ items, busy }: { items: Recommendation[]; busy: boolean }) {
  const listRef = useRef<HTMLUListElement>(null);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => rowHeight,
    overscan: 4,
    initialRect: { width: 440, height: 210 },
  });
  const lastIndex = items.length - 1;
  return (
    <ul
      ref={listRef}
      className="confirm-file-list"
      aria-label="Files selected for cleanup"
      // Reachable from the keyboard, so that a long list can be scrolled without a mouse; not while
      // the cleanup runs, when the focus stays on the dialog itself.
      tabIndex={busy ? undefined : 0}
      // The list's scroll height, held by a spacer of the style sheet (a list holds only its items).
      style={{ "--confirm-list-height": `${virtualizer.getTotalSize()}px` } as CSSProperties}
    >
      {virtualizer.getVirtualItems().map(({ index, start }) => {
        const item = items[index];
        return (
          <li
            key={item.file.id}
            className={index === lastIndex ? "confirm-file-row confirm-file-row--last" : "confirm-file-row"}
            aria-posinset={index + 1}
            aria-setsize={items.length}
            style={{ top: start, height: rowHeight }}
          >
            <FileBadge name={item.file.name} mimeType={item.file.mimeType} />
            <div>
              <strong>{item.file.name}</strong>
              <small>{item.file.source === "local" ? "This computer" : "Google Drive"}</small>
            </div>
            <span>{formatBytes(item.file.sizeBytes)}</span>
          </li>
        );
      })}
    </ul>
  );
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
      <ConfirmFileList items={items} busy={busy} />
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

import { Check, History } from "lucide-react";
import { formatBytes } from "../lib/format";
import type { HistoryEntry } from "../lib/records";

export interface HistoryPageProps {
  history: HistoryEntry[];
}

export function HistoryPage({ history }: HistoryPageProps) {
  return (
    <div className="page simple-page">
      <div className="page-heading">
        <div>
          <div className="eyebrow">History</div>
          <h1>Your cleanup trail</h1>
          <p>A transparent record of what Quillmere helped move.</p>
        </div>
      </div>
      <section className="history-card">
        {history.length === 0 ? (
          <div className="large-empty">
            <div className="large-empty__art">
              <History size={31} />
            </div>
            <h2>No cleanups yet</h2>
            <p>
              Your completed tidy-ups will appear here. Files are always sent to Trash so the operating system remains
              your recovery safety net.
            </p>
          </div>
        ) : (
          history.map((entry) => (
            <div key={entry.id} className="history-row">
              <span className="success-stamp">
                <Check size={18} />
              </span>
              <div>
                <strong>{entry.count} items reviewed</strong>
                <small>
                  {new Date(entry.date).toLocaleString()}
                  {entry.demo ? " · Preview" : ""}
                </small>
              </div>
              <strong>{formatBytes(entry.bytes)}</strong>
            </div>
          ))
        )}
      </section>
    </div>
  );
}

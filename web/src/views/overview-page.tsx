import type { CSSProperties, ReactNode } from "react";
import {
  ArrowRight,
  Check,
  ChevronRight,
  Clock3,
  Cloud,
  Download,
  Info,
  Leaf,
  LockKeyhole,
  ShieldCheck,
  Sparkles,
} from "lucide-react";
import { formatBytes } from "../lib/format";
import type { GoogleDriveStatus, HistoryEntry, ScanSession } from "../lib/records";

export interface OverviewPageProps {
  totalBytes: number;
  totalSuggestions: number;
  safeCount: number;
  safeBytes: number;
  reviewCount: number;
  protectedCount: number;
  scannedCount: number;
  driveCount: number;
  driveStatus: GoogleDriveStatus;
  driveScanNotice: string | null;
  isDemo: boolean;
  session: ScanSession | null;
  history: HistoryEntry[];
  onReview: () => void;
  onScan: () => void;
  onConnectDrive: () => void;
  onSources: () => void;
}

export interface InsightCardProps {
  tone: "green" | "amber" | "blue";
  icon: ReactNode;
  count: number;
  title: string;
  body: string;
  meta: string;
  onClick: () => void;
}

export function InsightCard({ tone, icon, count, title, body, meta, onClick }: InsightCardProps) {
  return (
    <button type="button" className={`insight-card insight-card--${tone}`} onClick={onClick}>
      <div className="insight-card__top">
        <span className="insight-icon">{icon}</span>
        <strong>{String(count).padStart(2, "0")}</strong>
      </div>
      <h3>{title}</h3>
      <p>{body}</p>
      <div className="insight-card__meta">
        <span>{meta}</span>
        <ArrowRight size={16} />
      </div>
    </button>
  );
}

function localNotice(session: ScanSession | null): { title: string; text: string } | null {
  if (!session) return null;
  if (session.truncated) {
    return {
      title: "This scan is incomplete",
      text: `Quillmere reached its safety limit after ${session.scannedEntries.toLocaleString()} entries. Suggestions cover only the files scanned so far.`,
    };
  }
  if (session.warningCount > 0) {
    const count = session.warningCount;
    return {
      title: "Some items could not be read",
      text: `${count} ${count === 1 ? "item was" : "items were"} unreadable, so the review may not include everything in this folder.`,
    };
  }
  return null;
}

export function OverviewPage(props: OverviewPageProps) {
  const { totalBytes, totalSuggestions, session, isDemo, driveStatus, history } = props;
  const size = formatBytes(totalBytes);
  const notice = localNotice(session);
  const latest = history[0];
  const ringStyle = { "--progress": `${Math.min(86, 38 + 5 * totalSuggestions)}%` } as CSSProperties;

  const localTitle = session ? session.root : isDemo ? "Downloads & Documents" : "Choose a folder";
  const localLine =
    (session ? `${props.scannedCount} files scanned just now` : `${props.scannedCount} files in this preview`) +
    (session && session.warningCount > 0 ? ` · ${session.warningCount} unreadable` : "");
  const driveLine = driveStatus.connected
    ? `${props.driveCount} files indexed locally`
    : isDemo
      ? "Previewing how Drive results will appear"
      : "Add cloud documents to your cleanup map";

  return (
    <div className="page overview-page">
      <section className="hero-card">
        <div className="hero-trail" aria-hidden="true">
          <span />
          <span />
          <span />
          <span />
          <span />
        </div>
        <div className="hero-copy">
          <div className="eyebrow">
            <Sparkles size={14} />
            Today’s quill report
          </div>
          <h1>
            <span>{size}</span> ready to review
          </h1>
          <p>
            {totalSuggestions > 0
              ? `Quillmere found ${totalSuggestions} ${totalSuggestions === 1 ? "file" : "files"} that may be finished with.`
              : "Your space looks wonderfully clear. Nothing needs your attention."}{" "}
            <strong>Nothing leaves without your say.</strong>
          </p>
          <div className="hero-actions">
            {totalSuggestions > 0 ? (
              <button type="button" className="primary-button" onClick={props.onReview}>
                Review {totalSuggestions} suggestions
                <ArrowRight size={17} />
              </button>
            ) : (
              <button type="button" className="primary-button" onClick={props.onScan}>
                Scan another folder
                <ArrowRight size={17} />
              </button>
            )}
            <span>
              <LockKeyhole size={14} />
              Processed on this device
            </span>
          </div>
        </div>
        <div className="space-orbit" role="img" aria-label={`${size} potentially reclaimable`}>
          <div className="space-orbit__ring" style={ringStyle}>
            <div>
              <small>Potential space</small>
              <strong>{size}</strong>
              <small>across {totalSuggestions} items</small>
            </div>
          </div>
          <span className="orbit-note">
            <ShieldCheck size={14} />
            Review first
          </span>
        </div>
      </section>

      {notice && (
        <div className="scan-notice" role="status">
          <Info size={18} />
          <div>
            <strong>{notice.title}</strong>
            {notice.text}
          </div>
        </div>
      )}
      {props.driveScanNotice && (
        <div className="scan-notice" role="status">
          <Info size={18} />
          <div>
            <strong>Google Drive scan needs attention</strong>
            {props.driveScanNotice}
          </div>
        </div>
      )}

      <section className="section-block">
        <div className="section-heading">
          <div>
            <div className="eyebrow">Your cleanup map</div>
            <h2>What Quillmere noticed</h2>
          </div>
          <button type="button" className="text-button" onClick={props.onReview}>
            Open full review
            <ChevronRight size={16} />
          </button>
        </div>
        <div className="insight-grid">
          <InsightCard
            tone="green"
            icon={<Sparkles size={20} />}
            count={props.safeCount}
            title="Safe wins"
            body="Exact copies and unfinished downloads with strong evidence."
            meta={`${formatBytes(props.safeBytes)} easy space`}
            onClick={props.onReview}
          />
          <InsightCard
            tone="amber"
            icon={<Clock3 size={20} />}
            count={props.reviewCount}
            title="Needs a look"
            body="Older or larger files where context matters more than a rule."
            meta="Left unselected"
            onClick={props.onReview}
          />
          <InsightCard
            tone="blue"
            icon={<ShieldCheck size={20} />}
            count={props.protectedCount}
            title="Protected"
            body="Recent, shared, or marked-important work we will leave alone."
            meta="Safety rules active"
            onClick={props.onReview}
          />
        </div>
      </section>

      <div className="overview-columns">
        <section className="section-block sources-section">
          <div className="section-heading compact">
            <div>
              <div className="eyebrow">Places</div>
              <h2>Where we’re looking</h2>
            </div>
            <button type="button" className="text-button" onClick={props.onSources}>
              Manage
              <ChevronRight size={16} />
            </button>
          </div>
          <div className="source-list">
            <button type="button" className="source-row" onClick={props.onScan}>
              <span className="source-icon source-icon--local">
                <Download size={20} />
              </span>
              <span className="source-copy">
                <strong>{localTitle}</strong>
                <small>{localLine}</small>
              </span>
              <span className="status-pill status-pill--connected">
                <span /> {session ? "Scanned" : "Ready"}
              </span>
              <ChevronRight size={18} />
            </button>
            <button type="button" className="source-row" onClick={props.onConnectDrive}>
              <span className="source-icon source-icon--drive">
                <Cloud size={20} />
              </span>
              <span className="source-copy">
                <strong>Google Drive</strong>
                <small>{driveLine}</small>
              </span>
              {driveStatus.connected ? (
                <span className="status-pill status-pill--connected">
                  <span /> Connected
                </span>
              ) : (
                <span className="status-pill status-pill--setup">Set up</span>
              )}
              <ChevronRight size={18} />
            </button>
          </div>
        </section>
        <section className="section-block recent-section">
          <div className="section-heading compact">
            <div>
              <div className="eyebrow">Recent activity</div>
              <h2>A lighter desk</h2>
            </div>
          </div>
          {latest ? (
            <div className="recent-cleanup">
              <span className="success-stamp">
                <Check size={19} />
              </span>
              <div>
                <strong>{formatBytes(latest.bytes)} cleared</strong>
                <small>{latest.count} items reviewed just now</small>
              </div>
            </div>
          ) : (
            <div className="quiet-empty">
              <div className="quiet-empty__art">
                <Leaf size={22} />
                <span />
                <span />
              </div>
              <div>
                <strong>Your first tidy-up starts here</strong>
                <small>Reviewed cleanups will appear here, with a clear record of what moved.</small>
              </div>
            </div>
          )}
        </section>
      </div>
    </div>
  );
}

import { useEffect, type MouseEvent } from "react";
import {
  ArrowUpDown,
  Check,
  FileText,
  Leaf,
  LockKeyhole,
  RefreshCw,
  ScanSearch,
  Search,
  ShieldCheck,
  Trash2,
} from "lucide-react";
import { FileBadge } from "../components/file-badge";
import { fileTypeLabel, formatBytes, formatRelativeDate } from "../lib/format";
import type {
  CleanupAnalysis,
  CleanupCategory,
  CleanupFile,
  ProtectedFile,
  Recommendation,
  ReviewFilter,
  SortMode,
} from "../lib/records";
import { shortenPath, sortItems, sortOptions } from "./review-sort";

export const categoryLabels: Record<CleanupCategory, string> = {
  "exact-duplicate": "Exact copy",
  "incomplete-download": "Unfinished download",
  "empty-file": "Empty file",
  "copy-variant": "Possible copy",
  "old-large-download": "Old large download",
};

export function protectionLabel(item: ProtectedFile): string {
  switch (item.reason) {
    case "user-protected":
      return "Kept for this scan";
    case "recent":
      return "Changed recently — left alone";
    case "not-trashable":
      return "Shared or permission-protected";
    default:
      return "Date unknown — left alone";
  }
}

const filterTabs: { id: ReviewFilter; label: string }[] = [
  { id: "all", label: "All" },
  { id: "safe-win", label: "Safe wins" },
  { id: "review", label: "Needs a look" },
  { id: "protected", label: "Protected" },
];

function sourceLabel(file: CleanupFile): string {
  return file.source === "local" ? "This computer" : "Google Drive";
}

export interface FilterTabProps {
  active: boolean;
  onClick: () => void;
  label: string;
  count: number;
}

export function FilterTab({ active, onClick, label, count }: FilterTabProps) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      className={active ? "filter-tab filter-tab--active" : "filter-tab"}
      onClick={onClick}
    >
      {label}
      <span>{count}</span>
    </button>
  );
}

function FileDetailsTrigger({ file, onActive }: { file: CleanupFile; onActive: () => void }) {
  return (
    <button
      type="button"
      className="file-details-trigger"
      aria-label={`View details for ${file.name}`}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        onActive();
      }}
    >
      <FileBadge name={file.name} mimeType={file.mimeType} />
      <span>
        <strong>{file.name}</strong>
        <small>{sourceLabel(file)}</small>
      </span>
    </button>
  );
}

function FileTailCells({ file }: { file: CleanupFile }) {
  return (
    <>
      <div className="date-cell">{formatRelativeDate(file.modifiedAt)}</div>
      <div className="size-cell">
        <strong>{formatBytes(file.sizeBytes)}</strong>
      </div>
    </>
  );
}

export interface RecommendationRowProps {
  recommendation: Recommendation;
  selected: boolean;
  active: boolean;
  onSelect: () => void;
  onActive: () => void;
}

export function RecommendationRow({ recommendation, selected, active, onSelect, onActive }: RecommendationRowProps) {
  const file = recommendation.file;
  return (
    <div className={active ? "file-row file-row--active" : "file-row"} onClick={onActive}>
      <div className="file-cell file-cell--name">
        <button
          type="button"
          className={selected ? "checkbox checkbox--checked" : "checkbox"}
          aria-pressed={selected}
          aria-label={`${selected ? "Deselect" : "Select"} ${file.name}`}
          onClick={(event) => {
            event.stopPropagation();
            onSelect();
          }}
        >
          {selected && <Check size={13} />}
        </button>
        <FileDetailsTrigger file={file} onActive={onActive} />
      </div>
      <div className="reason-cell">
        <span className={`reason-dot reason-dot--${recommendation.reviewBucket}`} />
        <span>
          <strong>{categoryLabels[recommendation.category]}</strong>
          <small>{recommendation.reason}</small>
        </span>
      </div>
      <FileTailCells file={file} />
    </div>
  );
}

export interface ProtectedFileRowProps {
  item: ProtectedFile;
  active: boolean;
  onActive: () => void;
}

export function ProtectedFileRow({ item, active, onActive }: ProtectedFileRowProps) {
  return (
    <div className={active ? "file-row file-row--active" : "file-row"} onClick={onActive}>
      <div className="file-cell file-cell--name">
        <span className="protected-lock">
          <LockKeyhole size={14} />
        </span>
        <FileDetailsTrigger file={item.file} onActive={onActive} />
      </div>
      <div className="reason-cell">
        <span className="reason-dot reason-dot--protected" />
        <span>
          <strong>Protected</strong>
          <small>{protectionLabel(item)}</small>
        </span>
      </div>
      <FileTailCells file={item.file} />
    </div>
  );
}

export interface InspectorProps {
  recommendation: Recommendation | null;
  protectedFile: ProtectedFile | null;
  selected: boolean;
  onSelect: () => void;
  onProtect: () => void;
}

export function Inspector({ recommendation, protectedFile, selected, onSelect, onProtect }: InspectorProps) {
  const file = recommendation?.file ?? protectedFile?.file;
  if (!file) {
    return (
      <aside className="inspector inspector--empty">
        <ScanSearch size={28} />
        <strong>Select a file</strong>
        <span>Its details and the evidence behind the suggestion will appear here.</span>
      </aside>
    );
  }
  const isLocal = file.source === "local";
  const location = isLocal ? shortenPath(file.path ?? "") : "Google Drive";
  return (
    <aside className="inspector">
      <div className="inspector-topline">File details</div>
      <div className="preview-sheet">
        <div className="preview-sheet__bar">
          <span />
          <span />
          <span />
        </div>
        <FileText size={42} />
        <strong>{fileTypeLabel(file.name, file.mimeType)}</strong>
        <div className="preview-lines">
          <span />
          <span />
          <span />
          <span />
        </div>
      </div>
      <div className="inspector-title">
        <FileBadge name={file.name} mimeType={file.mimeType} />
        <div>
          <h3 title={file.name}>{file.name}</h3>
          <small>
            {sourceLabel(file)} · {formatBytes(file.sizeBytes)}
          </small>
        </div>
      </div>
      {recommendation ? (
        <div className={`evidence-card evidence-card--${recommendation.reviewBucket}`}>
          <div className="eyebrow">Why Quillmere noticed it</div>
          <strong>{recommendation.reason}</strong>
          <ul>
            {recommendation.evidence.map((sentence, index) => (
              <li key={index}>
                <Check size={14} />
                <span>{sentence}</span>
              </li>
            ))}
          </ul>
        </div>
      ) : (
        protectedFile && (
          <div className="evidence-card evidence-card--protected">
            <div className="eyebrow">Why it’s protected</div>
            <strong>{protectionLabel(protectedFile)}</strong>
            <p>Quillmere has left this item out of the cleanup queue.</p>
          </div>
        )
      )}
      <dl className="file-metadata">
        <div>
          <dt>Location</dt>
          <dd title={isLocal ? file.path : "Google Drive"}>{location}</dd>
        </div>
        <div>
          <dt>Last changed</dt>
          <dd>{formatRelativeDate(file.modifiedAt)}</dd>
        </div>
        <div>
          <dt>Source</dt>
          <dd>{isLocal ? "Local folder" : "Cloud document"}</dd>
        </div>
      </dl>
      {recommendation && (
        <div className="inspector-actions">
          {selected ? (
            <button type="button" className="primary-button primary-button--selected" onClick={onSelect}>
              <Check size={16} />
              Selected for cleanup
            </button>
          ) : (
            <button type="button" className="primary-button" onClick={onSelect}>
              <Trash2 size={16} />
              Select for cleanup
            </button>
          )}
          <button type="button" className="secondary-button" onClick={onProtect}>
            <ShieldCheck size={16} />
            Keep for this scan
          </button>
        </div>
      )}
    </aside>
  );
}

export interface ReviewPageProps {
  analysis: CleanupAnalysis;
  selected: Set<string>;
  selectedBytes: number;
  activeId: string | null;
  filter: ReviewFilter;
  sort: SortMode;
  searchTerm: string;
  cleanupAvailable: boolean;
  isCleaning: boolean;
  onSearch: (text: string) => void;
  onFilter: (filter: ReviewFilter) => void;
  onSort: (sort: SortMode) => void;
  onSelect: (id: string) => void;
  onActive: (id: string | null) => void;
  onProtect: (id: string) => void;
  onTrash: () => void;
}

export function ReviewPage(props: ReviewPageProps) {
  const { analysis, selected, activeId, filter, sort, onActive } = props;
  const term = props.searchTerm.trim().toLowerCase();
  const matches = (file: CleanupFile) => term === "" || file.name.toLowerCase().includes(term);

  const visibleRecommendations = sortItems(
    filter === "protected"
      ? []
      : analysis.recommendations.filter(
          (item) => (filter === "all" || item.reviewBucket === filter) && matches(item.file),
        ),
    sort,
    (item) => item.file,
  );
  const visibleProtected = sortItems(
    filter === "protected" ? analysis.protectedFiles.filter((item) => matches(item.file)) : [],
    sort,
    (item) => item.file,
  );
  const visibleIds = [
    ...visibleRecommendations.map((item) => item.file.id),
    ...visibleProtected.map((item) => item.file.id),
  ];
  const visibleKey = visibleIds.join("\n");

  useEffect(() => {
    const ids = visibleKey === "" ? [] : visibleKey.split("\n");
    if (activeId === null || !ids.includes(activeId)) {
      const next = ids[0] ?? null;
      if (next !== activeId) onActive(next);
    }
  }, [activeId, onActive, visibleKey]);

  const counts: Record<ReviewFilter, number> = {
    all: analysis.recommendations.length,
    "safe-win": analysis.recommendations.filter((item) => item.reviewBucket === "safe-win").length,
    review: analysis.recommendations.filter((item) => item.reviewBucket === "review").length,
    protected: analysis.protectedFiles.length,
  };
  const activeRecommendation = visibleRecommendations.find((item) => item.file.id === activeId) ?? null;
  const activeProtected = visibleProtected.find((item) => item.file.id === activeId) ?? null;
  const selectedCount = selected.size;

  return (
    <div className="page review-page">
      <div className="page-heading review-heading">
        <div>
          <div className="eyebrow">Review queue</div>
          <h1>Decide what stays</h1>
          <p>Every suggestion comes with evidence. You keep the final say.</p>
        </div>
        <div className="review-summary">
          <span>{selectedCount} selected</span>
          <strong>{formatBytes(props.selectedBytes)}</strong>
        </div>
      </div>

      <div className="review-toolbar">
        <div className="filter-tabs" role="tablist" aria-label="Review filters">
          {filterTabs.map((tab) => (
            <FilterTab
              key={tab.id}
              label={tab.label}
              count={counts[tab.id]}
              active={filter === tab.id}
              onClick={() => props.onFilter(tab.id)}
            />
          ))}
        </div>
        <div className="review-toolbar__tools">
          <label className="sort-box">
            <ArrowUpDown size={15} aria-hidden="true" />
            <select
              aria-label="Sort suggestions"
              value={sort}
              onChange={(event) => props.onSort(event.target.value as SortMode)}
            >
              {sortOptions.map((option) => (
                <option key={option.id} value={option.id}>
                  {option.label}
                </option>
              ))}
            </select>
          </label>
          <label className="search-box">
            <Search size={17} />
            <input
              type="text"
              value={props.searchTerm}
              placeholder="Search suggestions"
              onChange={(event) => props.onSearch(event.target.value)}
            />
          </label>
        </div>
      </div>

      {!props.cleanupAvailable && (
        <div className="browser-safety-banner" role="note">
          <ShieldCheck size={18} />
          <div>
            <strong>Review mode only in this browser</strong>
            The desktop app is required to guarantee that cleanup uses Recycle Bin or Trash.
          </div>
        </div>
      )}

      <div className="review-layout">
        <div className="file-panel">
          <div className="file-table-head">
            <span>File</span>
            <span>Why it’s here</span>
            <span>Last changed</span>
            <span>Size</span>
          </div>
          <div className="file-list">
            {visibleIds.length === 0 ? (
              <div className="table-empty">
                <Leaf size={25} />
                <strong>Nothing in this view</strong>
                <span>Try another filter or clear your search.</span>
              </div>
            ) : (
              <>
                {visibleRecommendations.map((item) => (
                  <RecommendationRow
                    key={item.file.id}
                    recommendation={item}
                    selected={selected.has(item.file.id)}
                    active={item.file.id === activeId}
                    onSelect={() => props.onSelect(item.file.id)}
                    onActive={() => onActive(item.file.id)}
                  />
                ))}
                {visibleProtected.map((item) => (
                  <ProtectedFileRow
                    key={item.file.id}
                    item={item}
                    active={item.file.id === activeId}
                    onActive={() => onActive(item.file.id)}
                  />
                ))}
              </>
            )}
          </div>
        </div>
        <Inspector
          recommendation={activeRecommendation}
          protectedFile={activeProtected}
          selected={activeId !== null && selected.has(activeId)}
          onSelect={() => {
            if (activeId !== null) props.onSelect(activeId);
          }}
          onProtect={() => {
            if (activeId !== null) props.onProtect(activeId);
          }}
        />
      </div>

      {selectedCount > 0 && (
        <div className="selection-bar">
          <div className="selection-trail" aria-hidden="true">
            <span />
            <span />
            <span />
          </div>
          <div>
            <strong>
              {selectedCount} {selectedCount === 1 ? "item" : "items"} selected
            </strong>
            <small>{formatBytes(props.selectedBytes)} potentially recovered</small>
          </div>
          <span className="selection-reassurance">
            <ShieldCheck size={15} />
            Recoverable after cleanup
          </span>
          <button
            type="button"
            className="trash-button"
            onClick={props.onTrash}
            disabled={!props.cleanupAvailable || props.isCleaning}
          >
            {props.isCleaning ? (
              <>
                <RefreshCw size={17} className="spin" />
                Moving safely…
              </>
            ) : props.cleanupAvailable ? (
              <>
                <Trash2 size={17} />
                Move to Trash
              </>
            ) : (
              <>
                <LockKeyhole size={17} />
                Desktop app required
              </>
            )}
          </button>
        </div>
      )}
    </div>
  );
}

import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type Ref,
} from "react";
import { defaultRangeExtractor, useWindowVirtualizer, type Range } from "@tanstack/react-virtual";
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
import { useMediaQuery } from "../lib/use-media-query";
import { makeReviewKeys, shortenPath, sortOptions } from "./review-sort";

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
  onKeyDown?: (event: KeyboardEvent<HTMLButtonElement>) => void;
  ref?: Ref<HTMLButtonElement>;
}

export function FilterTab({ active, onClick, label, count, onKeyDown, ref }: FilterTabProps) {
  return (
    <button
      ref={ref}
      type="button"
      role="tab"
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      className={active ? "filter-tab filter-tab--active" : "filter-tab"}
      onClick={onClick}
      onKeyDown={onKeyDown}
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
      <div className="date-cell" role="cell">
        {formatRelativeDate(file.modifiedAt)}
      </div>
      <div className="size-cell" role="cell">
        <strong>{formatBytes(file.sizeBytes)}</strong>
      </div>
    </>
  );
}

/** Where a row sits in the windowed list; absent when the row is drawn in the normal flow. */
export interface RowPlacement {
  index: number;
  top: number;
  height: number;
  last: boolean;
}

function rowProps(active: boolean, placement: RowPlacement | undefined, onClick: () => void) {
  const classes = ["file-row"];
  if (active) classes.push("file-row--active");
  if (placement?.last) classes.push("file-row--last");
  return {
    className: classes.join(" "),
    role: "row",
    onClick,
    ...(placement && {
      "data-index": placement.index,
      "aria-rowindex": placement.index + 2,
      style: { top: placement.top, height: placement.height },
    }),
  };
}

export interface RecommendationRowProps {
  recommendation: Recommendation;
  selected: boolean;
  active: boolean;
  onSelect: () => void;
  onActive: () => void;
  placement?: RowPlacement;
}

export function RecommendationRow({ recommendation, selected, active, onSelect, onActive, placement }: RecommendationRowProps) {
  const file = recommendation.file;
  return (
    <div {...rowProps(active, placement, onActive)}>
      <div className="file-cell file-cell--name" role="cell">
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
      <div className="reason-cell" role="cell">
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
  placement?: RowPlacement;
}

export function ProtectedFileRow({ item, active, onActive, placement }: ProtectedFileRowProps) {
  return (
    <div {...rowProps(active, placement, onActive)}>
      <div className="file-cell file-cell--name" role="cell">
        <span className="protected-lock">
          <LockKeyhole size={14} />
        </span>
        <FileDetailsTrigger file={item.file} onActive={onActive} />
      </div>
      <div className="reason-cell" role="cell">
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

// The rows of the windowed list: drawn again only when their own values change, so a toggle or a
// change of the active file redraws one or two rows, not the list.
interface ListRowProps {
  index: number;
  count: number;
  top: number;
  height: number;
  recommendation?: Recommendation;
  protectedFile?: ProtectedFile;
  selected: boolean;
  active: boolean;
  onSelect: (id: string) => void;
  onActive: (id: string | null) => void;
}

const ListRow = memo(function ListRow(props: ListRowProps) {
  const placement = { index: props.index, top: props.top, height: props.height, last: props.index === props.count - 1 };
  if (props.recommendation) {
    const id = props.recommendation.file.id;
    return (
      <RecommendationRow
        recommendation={props.recommendation}
        selected={props.selected}
        active={props.active}
        onSelect={() => props.onSelect(id)}
        onActive={() => props.onActive(id)}
        placement={placement}
      />
    );
  }
  const item = props.protectedFile!;
  return <ProtectedFileRow item={item} active={props.active} onActive={() => props.onActive(item.file.id)} placement={placement} />;
});

const wideRowHeight = 72;
// Where the reason moves under the name a row is taller than the layout's 82 px minimum.
const narrowRowHeight = 105;
// Rows are of a fixed height, taller where the layout stacks the reason under the name.
function useRowHeight(): number {
  return useMediaQuery("(max-width: 760px)") ? narrowRowHeight : wideRowHeight;
}

interface FileListProps {
  recommendations: Recommendation[];
  protectedFiles: ProtectedFile[];
  selected: Set<string>;
  activeId: string | null;
  focusRequest: number | null;
  onFocusDone: () => void;
  onSelect: (id: string) => void;
  onActive: (id: string | null) => void;
}

// The windowed file list: only the rows near the viewport are in the page, plus the focused row
// and its neighbours, so that keyboard focus survives scrolling and Tab reaches the next row.
function FileList({ recommendations, protectedFiles, selected, activeId, focusRequest, onFocusDone, onSelect, onActive }: FileListProps) {
  const count = recommendations.length + protectedFiles.length;
  const listRef = useRef<HTMLDivElement>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  const [focusedIndex, setFocusedIndex] = useState<number | null>(null);
  const rowHeight = useRowHeight();

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const margin = list.getBoundingClientRect().top + window.scrollY;
    if (margin !== scrollMargin) setScrollMargin(margin);
  });

  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = new Set(defaultRangeExtractor(range));
      for (const index of [focusRequest, focusedIndex]) {
        if (index === null) continue;
        for (const near of [index - 1, index, index + 1]) if (near >= 0 && near < range.count) indexes.add(near);
      }
      return [...indexes].sort((a, b) => a - b);
    },
    [focusRequest, focusedIndex],
  );

  const virtualizer = useWindowVirtualizer({
    count,
    estimateSize: () => rowHeight,
    overscan: 6,
    scrollMargin,
    rangeExtractor,
    initialRect: { width: 1280, height: 800 },
  });
  useEffect(() => virtualizer.measure(), [rowHeight, virtualizer]);

  useEffect(() => {
    if (focusRequest === null) return;
    const list = listRef.current;
    const target =
      list?.querySelector<HTMLElement>(`[data-index="${Math.min(focusRequest, count - 1)}"] .file-details-trigger`) ?? list;
    target?.focus();
    onFocusDone();
  });

  const items = virtualizer.getVirtualItems();
  return (
    <div
      ref={listRef}
      className="file-list"
      role="rowgroup"
      tabIndex={-1}
      data-focus-fallback=""
      style={count > 0 ? { height: virtualizer.getTotalSize() } : undefined}
      onFocus={(event) => {
        const row = (event.target as HTMLElement).closest<HTMLElement>("[data-index]");
        setFocusedIndex(row ? Number(row.dataset.index) : null);
      }}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusedIndex(null);
      }}
    >
      {count === 0 ? (
        <div role="row">
          <div className="table-empty" role="cell">
            <Leaf size={25} />
            <strong>Nothing in this view</strong>
            <span>Try another filter or clear your search.</span>
          </div>
        </div>
      ) : (
        items.map((item) => {
          const recommendation = recommendations[item.index];
          const protectedFile = recommendation ? undefined : protectedFiles[item.index - recommendations.length];
          const id = (recommendation ?? protectedFile)!.file.id;
          return (
            <ListRow
              key={id}
              index={item.index}
              count={count}
              top={item.start - scrollMargin}
              height={rowHeight}
              recommendation={recommendation}
              protectedFile={protectedFile}
              selected={recommendation ? selected.has(id) : false}
              active={id === activeId}
              onSelect={onSelect}
              onActive={onActive}
            />
          );
        })
      )}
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
      <aside className="inspector inspector--empty" aria-label="File details">
        <ScanSearch size={28} />
        <strong>Select a file</strong>
        <span>Its details and the evidence behind the suggestion will appear here.</span>
      </aside>
    );
  }
  const isLocal = file.source === "local";
  const location = isLocal ? shortenPath(file.path ?? "") : "Google Drive";
  return (
    <aside className="inspector" aria-label="File details">
      <h2 className="inspector-topline">File details</h2>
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

function visibleIndexById(recommendations: Recommendation[], protectedFiles: ProtectedFile[]): Map<string, number> {
  const index = new Map<string, number>();
  recommendations.forEach((item, position) => index.set(item.file.id, position));
  protectedFiles.forEach((item, position) => index.set(item.file.id, recommendations.length + position));
  return index;
}

export function ReviewPage(props: ReviewPageProps) {
  const { analysis, selected, activeId, filter, sort, onActive } = props;
  const term = props.searchTerm.trim().toLowerCase();
  const keys = useMemo(
    () => makeReviewKeys([...analysis.recommendations, ...analysis.protectedFiles].map((item) => item.file)),
    [analysis],
  );

  const visibleRecommendations = useMemo(() => {
    if (filter === "protected") return [];
    const matching = analysis.recommendations.filter(
      (item) => (filter === "all" || item.reviewBucket === filter) && (term === "" || keys.lowerName(item.file).includes(term)),
    );
    return keys.sortItems(matching, sort, (item) => item.file);
  }, [analysis, keys, filter, sort, term]);
  const visibleProtected = useMemo(() => {
    if (filter !== "protected") return [];
    const matching = analysis.protectedFiles.filter((item) => term === "" || keys.lowerName(item.file).includes(term));
    return keys.sortItems(matching, sort, (item) => item.file);
  }, [analysis, keys, filter, sort, term]);
  const visibleIndex = useMemo(
    () => visibleIndexById(visibleRecommendations, visibleProtected),
    [visibleRecommendations, visibleProtected],
  );
  const firstVisibleId = (visibleRecommendations[0] ?? visibleProtected[0])?.file.id ?? null;

  useEffect(() => {
    if (activeId === null || !visibleIndex.has(activeId)) {
      if (firstVisibleId !== activeId) onActive(firstVisibleId);
    }
  }, [activeId, onActive, visibleIndex, firstVisibleId]);

  // Until the effect above has run, the inspector already shows the file that is about to become
  // active, so it never flashes its empty panel (and keeps the focus it holds).
  const shownId = activeId !== null && visibleIndex.has(activeId) ? activeId : firstVisibleId;

  const counts = useMemo<Record<ReviewFilter, number>>(() => {
    const safe = analysis.recommendations.filter((item) => item.reviewBucket === "safe-win").length;
    return {
      all: analysis.recommendations.length,
      "safe-win": safe,
      review: analysis.recommendations.length - safe,
      protected: analysis.protectedFiles.length,
    };
  }, [analysis]);
  const shownIndex = shownId === null ? undefined : visibleIndex.get(shownId);
  const activeRecommendation = shownIndex === undefined ? null : (visibleRecommendations[shownIndex] ?? null);
  const activeProtected =
    shownIndex === undefined ? null : (visibleProtected[shownIndex - visibleRecommendations.length] ?? null);
  const selectedCount = selected.size;

  // Stable callbacks for the memoised rows; they read the latest props when called.
  const latest = useRef(props);
  latest.current = props;
  const selectRow = useCallback((id: string) => latest.current.onSelect(id), []);
  const activateRow = useCallback((id: string | null) => latest.current.onActive(id), []);

  // After "Keep for this scan" the kept file leaves the list: the focus goes to the row that took
  // its place (or the list), not to the page.
  const [focusRequest, setFocusRequest] = useState<number | null>(null);
  const protectedFrom = useRef<{ index: number; recommendations: Recommendation[] } | null>(null);
  useEffect(() => {
    const pending = protectedFrom.current;
    if (pending && pending.recommendations !== analysis.recommendations) {
      protectedFrom.current = null;
      setFocusRequest(pending.index);
    }
  }, [analysis]);

  const tabRefs = useRef<(HTMLButtonElement | null)[]>([]);
  function moveTab(event: KeyboardEvent<HTMLButtonElement>, position: number) {
    const last = filterTabs.length - 1;
    const next =
      event.key === "ArrowRight"
        ? (position + 1) % filterTabs.length
        : event.key === "ArrowLeft"
          ? (position + last) % filterTabs.length
          : event.key === "Home"
            ? 0
            : event.key === "End"
              ? last
              : null;
    if (next === null) return;
    event.preventDefault();
    props.onFilter(filterTabs[next].id);
    tabRefs.current[next]?.focus();
  }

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
          {filterTabs.map((tab, position) => (
            <FilterTab
              key={tab.id}
              ref={(element) => {
                tabRefs.current[position] = element;
              }}
              label={tab.label}
              count={counts[tab.id]}
              active={filter === tab.id}
              onClick={() => props.onFilter(tab.id)}
              onKeyDown={(event) => moveTab(event, position)}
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
            <Search size={17} aria-hidden="true" />
            <span className="visually-hidden">Search suggestions</span>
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
        <div className="file-panel" role="table" aria-label="Suggestions" aria-rowcount={visibleIndex.size + 1}>
          <div className="file-table-head" role="row" aria-rowindex={1}>
            <span role="columnheader">File</span>
            <span role="columnheader">Why it’s here</span>
            <span role="columnheader">Last changed</span>
            <span role="columnheader">Size</span>
          </div>
          <FileList
            recommendations={visibleRecommendations}
            protectedFiles={visibleProtected}
            selected={selected}
            activeId={shownId}
            focusRequest={focusRequest}
            onFocusDone={() => setFocusRequest(null)}
            onSelect={selectRow}
            onActive={activateRow}
          />
        </div>
        <Inspector
          recommendation={activeRecommendation}
          protectedFile={activeProtected}
          selected={shownId !== null && selected.has(shownId)}
          onSelect={() => {
            if (shownId !== null) props.onSelect(shownId);
          }}
          onProtect={() => {
            if (shownId === null) return;
            protectedFrom.current = { index: shownIndex ?? 0, recommendations: analysis.recommendations };
            props.onProtect(shownId);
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

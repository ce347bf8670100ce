import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Sidebar, useDrawerLayout } from "./components/sidebar";
import { ToastNotice } from "./components/toast-notice";
import { Topbar } from "./components/topbar";
import { ConfirmCleanupModal } from "./dialogs/confirm-cleanup-modal";
import { DriveModal } from "./dialogs/drive-modal";
import { errorText } from "./dialogs/error-text";
import {
  connectDrive,
  disconnectDrive,
  getDriveStatus,
  isDesktopRuntime,
  scanDrive,
  scanLocalFolder,
  trashDriveFiles,
  trashLocalFiles,
} from "./lib/bridge";
import { demoFiles } from "./lib/demo-data";
import { analyzeFiles } from "./lib/engine";
import { formatBytes } from "./lib/format";
import type {
  CleanupAnalysis,
  CleanupFile,
  GoogleDriveStatus,
  HistoryEntry,
  ReviewFilter,
  ScanSession,
  SortMode,
  Toast,
  ToastKind,
  TrashFailure,
  TrashResult,
  ViewId,
} from "./lib/records";
import { HistoryPage } from "./views/history-page";
import { OverviewPage } from "./views/overview-page";
import { ReviewPage } from "./views/review-page";
import { SettingsPage } from "./views/settings-page";
import { SourcesPage } from "./views/sources-page";

const viewIds: readonly ViewId[] = ["overview", "review", "sources", "history", "settings"];

/** The first view: the page address's `view` parameter when it names a view, else the Overview. */
export function initialView(): ViewId {
  if (typeof window === "undefined") return "overview";
  const requested = new URLSearchParams(window.location.search).get("view");
  return viewIds.find((id) => id === requested) ?? "overview";
}

const errorToastMs = 10_000;
const toastMs = 4_200;

function plural(count: number, singular: string, pluralText: string): string {
  return count === 1 ? singular : pluralText;
}

export function App() {
  const [view, setView] = useState<ViewId>(initialView);
  const [cleanupFiles, setCleanupFiles] = useState<CleanupFile[]>(demoFiles);
  const [session, setSession] = useState<ScanSession | null>(null);
  const [isDemo, setIsDemo] = useState(true);
  const [isScanning, setIsScanning] = useState(false);
  const [isCleaning, setIsCleaning] = useState(false);
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [activeId, setActiveId] = useState<string | null>("local-biology-copy");
  const [filter, setFilter] = useState<ReviewFilter>("all");
  const [sort, setSort] = useState<SortMode>("recommended");
  const [searchTerm, setSearchTerm] = useState("");
  const [driveModalOpen, setDriveModalOpen] = useState(false);
  const [driveStatus, setDriveStatus] = useState<GoogleDriveStatus>({ configured: false, connected: false });
  const [driveBusy, setDriveBusy] = useState(false);
  const [driveScanNotice, setDriveScanNotice] = useState<string | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [navigationOpen, setNavigationOpen] = useState(false);
  const [toast, setToast] = useState<Toast | null>(null);
  const [history, setHistory] = useState<HistoryEntry[]>([]);

  // The costliest computation of the interface: only a replaced file list runs it again. A scan
  // handler analyses its new list before it sets it, and the rendering then takes that analysis.
  const analyses = useRef(new WeakMap<CleanupFile[], CleanupAnalysis>());
  const analysisOf = useCallback((files: CleanupFile[]) => {
    let result = analyses.current.get(files);
    if (result === undefined) {
      result = analyzeFiles(files);
      analyses.current.set(files, result);
    }
    return result;
  }, []);
  const analysis = useMemo(() => analysisOf(cleanupFiles), [analysisOf, cleanupFiles]);
  const cleanupAvailable = isDemo || isDesktopRuntime();
  const selectedRecommendations = useMemo(
    () => analysis.recommendations.filter((item) => selected.has(item.file.id)),
    [analysis, selected],
  );
  const selectedBytes = selectedRecommendations.reduce((sum, item) => sum + item.reclaimableBytes, 0);
  const safeWins = useMemo(
    () => analysis.recommendations.filter((item) => item.reviewBucket === "safe-win"),
    [analysis],
  );
  const safeBytes = safeWins.reduce((sum, item) => sum + item.reclaimableBytes, 0);
  const reviewCount = analysis.recommendations.length - safeWins.length;
  const scannedCount = useMemo(() => cleanupFiles.filter((file) => file.source === "local").length, [cleanupFiles]);
  const driveCount = cleanupFiles.length - scannedCount;
  const anyBusy = isScanning || isCleaning || driveBusy;

  const showToast = useCallback((message: string, kind: ToastKind = "info") => {
    setToast({ message, kind });
  }, []);

  useEffect(() => {
    if (!toast) return;
    const timer = window.setTimeout(() => setToast(null), toast.kind === "error" ? errorToastMs : toastMs);
    return () => window.clearTimeout(timer);
  }, [toast]);

  useEffect(() => {
    let mounted = true;
    getDriveStatus().then(
      (status) => {
        if (mounted) setDriveStatus(status);
      },
      (error: unknown) => {
        if (mounted) {
          setDriveStatus({
            configured: false,
            connected: false,
            message: errorText(error, "Drive status is unavailable."),
          });
        }
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  // Each view opens at its top, as a new page would; the scroll position of the last one means
  // nothing there. (Not on the first render, which is already at the top.)
  const shownView = useRef(view);
  useLayoutEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    window.scrollTo(0, 0);
  }, [view]);

  // Keep the inspected file among the files the analysis still lists.
  useEffect(() => {
    if (activeId === null) return;
    const listed =
      analysis.recommendations.some((item) => item.file.id === activeId) ||
      analysis.protectedFiles.some((item) => item.file.id === activeId);
    if (!listed) setActiveId(analysis.recommendations[0]?.file.id ?? null);
  }, [activeId, analysis]);

  async function handleScan() {
    if (anyBusy) return;
    setIsScanning(true);
    try {
      const scan = await scanLocalFolder();
      if (scan === null) return;
      const kept = isDemo ? [] : cleanupFiles.filter((file) => file.source === "google-drive");
      const nextFiles = [...scan.files, ...kept];
      const nextAnalysis = analysisOf(nextFiles);
      const count = nextAnalysis.recommendations.length;
      setSession(scan);
      setCleanupFiles(nextFiles);
      setIsDemo(false);
      setSelected(new Set());
      setActiveId(nextAnalysis.recommendations[0]?.file.id ?? null);
      setView("overview");
      if (scan.truncated) {
        showToast(`Scan paused at its safety limit — ${count} suggestions are ready.`, "success");
      } else if (scan.warningCount !== 0) {
        const warnings = scan.warningCount;
        showToast(`Scan complete with ${warnings} unreadable item${warnings === 1 ? "" : "s"}.`, "success");
      } else if (count !== 0) {
        showToast(`Scan complete — ${count} items are ready to review.`, "success");
      } else {
        showToast("All tidy — we did not find anything worth interrupting you about.", "success");
      }
    } catch (error) {
      showToast(errorText(error, "The scan could not be completed."), "error");
    } finally {
      setIsScanning(false);
    }
  }

  function protectFile(id: string) {
    setCleanupFiles((files) => files.map((file) => (file.id === id ? { ...file, isProtected: true } : file)));
    setSelected((current) => {
      const next = new Set(current);
      next.delete(id);
      return next;
    });
    showToast("Protected for this scan. Quillmere will leave this file alone.", "success");
  }

  function toggleSelected(id: string) {
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }

  async function handleDriveConnect() {
    if (driveBusy || isCleaning || isScanning) return;
    setDriveBusy(true);
    try {
      setDriveStatus(await connectDrive());
      showToast("Google Drive connected. Choose Scan Drive to build your review queue.", "success");
    } catch (error) {
      showToast(errorText(error, "Google Drive could not be connected."), "error");
    } finally {
      setDriveBusy(false);
    }
  }

  async function handleDriveScan() {
    if (driveBusy || isCleaning || isScanning) return;
    setDriveBusy(true);
    try {
      const result = await scanDrive();
      const kept = isDemo ? [] : cleanupFiles.filter((file) => file.source === "local");
      const nextFiles = [...kept, ...result.files];
      const nextAnalysis = analysisOf(nextFiles);
      setCleanupFiles(nextFiles);
      setIsDemo(false);
      setSelected(new Set());
      setActiveId(nextAnalysis.recommendations[0]?.file.id ?? null);
      const count = result.files.length;
      const warnings = result.warningCount;
      if (result.truncated) {
        setDriveScanNotice(
          `The Drive inventory was incomplete after ${count.toLocaleString()} files. Cleanup is disabled for those Drive results until a complete scan succeeds.`,
        );
      } else if (warnings !== 0) {
        setDriveScanNotice(
          warnings === 1
            ? "1 Drive item was skipped while indexing."
            : `${warnings} Drive items were skipped while indexing.`,
        );
      } else {
        setDriveScanNotice(null);
      }
      setDriveModalOpen(false);
      if (result.truncated) {
        showToast(`Drive scan paused at its safety limit — ${count} files were indexed.`, "info");
      } else {
        showToast(`Drive scan complete — ${count} files indexed on this device.`, "success");
      }
    } catch (error) {
      showToast(errorText(error, "Google Drive could not be scanned."), "error");
    } finally {
      setDriveBusy(false);
    }
  }

  async function handleDriveDisconnect() {
    if (driveBusy || isCleaning || isScanning) return;
    setDriveBusy(true);
    try {
      const status = await disconnectDrive();
      setDriveStatus(status);
      setDriveScanNotice(null);
      const driveIds = new Set(cleanupFiles.filter((file) => file.source === "google-drive").map((file) => file.id));
      setCleanupFiles((files) => files.filter((file) => file.source !== "google-drive"));
      setSelected((current) => new Set([...current].filter((id) => !driveIds.has(id))));
      setDriveModalOpen(false);
      showToast("Google Drive disconnected and its local scan index was cleared.", "success");
    } catch (error) {
      showToast(errorText(error, "Google Drive could not be disconnected."), "error");
    } finally {
      setDriveBusy(false);
    }
  }

  async function handleConfirmCleanup() {
    if (selectedRecommendations.length === 0 || isCleaning || isScanning || driveBusy) return;
    setIsCleaning(true);
    const chosen = selectedRecommendations;
    try {
      let moved = chosen;
      let keptSelected = new Set<string>();
      if (isDemo) {
        const removed = new Set(chosen.map((item) => item.file.id));
        setCleanupFiles((files) => files.filter((file) => !removed.has(file.id)));
      } else {
        const localIds = chosen.filter((item) => item.file.source === "local").map((item) => item.file.id);
        const driveIds = chosen.filter((item) => item.file.source === "google-drive").map((item) => item.file.id);
        const movedIds = new Set<string>();
        const failures: TrashFailure[] = [];
        const run = async (ids: string[], trash: (ids: string[]) => Promise<TrashResult>, fallback: string) => {
          if (ids.length === 0) return;
          try {
            const result = await trash(ids);
            for (const id of result.trashedIds) movedIds.add(id);
            failures.push(...result.failed);
          } catch (error) {
            const message = errorText(error, fallback);
            for (const id of ids) failures.push({ id, message });
          }
        };
        await run(localIds, trashLocalFiles, "Local cleanup failed.");
        await run(driveIds, trashDriveFiles, "Drive cleanup failed.");
        keptSelected = new Set(failures.map((failure) => failure.id));
        moved = chosen.filter((item) => movedIds.has(item.file.id));
        if (movedIds.size > 0) setCleanupFiles((files) => files.filter((file) => !movedIds.has(file.id)));
        if (failures.length > 0) {
          const k = failures.length;
          showToast(
            `${k} ${plural(k, "item", "items")} could not be moved and remain selected.`,
            "error",
          );
        }
      }
      const movedBytes = moved.reduce((sum, item) => sum + item.reclaimableBytes, 0);
      if (moved.length > 0) {
        const entry: HistoryEntry = {
          id: crypto.randomUUID(),
          count: moved.length,
          bytes: movedBytes,
          date: new Date().toISOString(),
          demo: isDemo,
        };
        setHistory((entries) => [entry, ...entries]);
      }
      setSelected(keptSelected);
      setConfirmOpen(false);
      if (keptSelected.size === 0) {
        const size = formatBytes(movedBytes);
        showToast(
          isDemo ? `Preview complete — ${size} would move to Trash.` : `Desk cleared — ${size} moved to Trash.`,
          "success",
        );
      }
    } catch (error) {
      setConfirmOpen(false);
      showToast(errorText(error, "The files could not be moved."), "error");
    } finally {
      setIsCleaning(false);
    }
  }

  const closeNavigation = useCallback(() => setNavigationOpen(false), []);
  const drawerLayout = useDrawerLayout();

  let page;
  switch (view) {
    case "review":
      page = (
        <ReviewPage
          analysis={analysis}
          selected={selected}
          selectedBytes={selectedBytes}
          activeId={activeId}
          filter={filter}
          sort={sort}
          searchTerm={searchTerm}
          cleanupAvailable={cleanupAvailable}
          isCleaning={isCleaning}
          onSearch={setSearchTerm}
          onFilter={setFilter}
          onSort={setSort}
          onSelect={toggleSelected}
          onActive={setActiveId}
          onProtect={protectFile}
          onTrash={() => {
            if (cleanupAvailable) setConfirmOpen(true);
          }}
        />
      );
      break;
    case "sources":
      page = (
        <SourcesPage
          session={session}
          isDemo={isDemo}
          scannedCount={scannedCount}
          driveCount={driveCount}
          driveStatus={driveStatus}
          driveBusy={driveBusy}
          onScan={handleScan}
          onDrive={() => setDriveModalOpen(true)}
        />
      );
      break;
    case "history":
      page = <HistoryPage history={history} />;
      break;
    case "settings":
      page = <SettingsPage />;
      break;
    default:
      page = (
        <OverviewPage
          totalBytes={analysis.totalReclaimableBytes}
          totalSuggestions={analysis.recommendations.length}
          safeCount={safeWins.length}
          safeBytes={safeBytes}
          reviewCount={reviewCount}
          protectedCount={analysis.protectedFiles.length}
          scannedCount={scannedCount}
          driveCount={driveCount}
          driveStatus={driveStatus}
          driveScanNotice={driveScanNotice}
          isDemo={isDemo}
          session={session}
          history={history}
          onReview={() => setView("review")}
          onScan={handleScan}
          onConnectDrive={() => setDriveModalOpen(true)}
          onSources={() => setView("sources")}
        />
      );
  }

  return (
    <div className="app-shell">
      <Sidebar
        view={view}
        open={navigationOpen}
        onNavigate={(next) => {
          setView(next);
          setNavigationOpen(false);
        }}
        onClose={closeNavigation}
      />
      <main className="app-main" inert={navigationOpen && drawerLayout}>
        <Topbar
          isDemo={isDemo}
          isScanning={isScanning}
          navigationOpen={navigationOpen}
          onMenu={() => setNavigationOpen(true)}
          onScan={handleScan}
        />
        {page}
        {driveModalOpen && (
          <DriveModal
            status={driveStatus}
            busy={driveBusy}
            onClose={() => setDriveModalOpen(false)}
            onConnect={handleDriveConnect}
            onScan={handleDriveScan}
            onDisconnect={handleDriveDisconnect}
          />
        )}
        {confirmOpen && (
          <ConfirmCleanupModal
            count={selectedRecommendations.length}
            bytes={selectedBytes}
            items={selectedRecommendations}
            isDemo={isDemo}
            busy={isCleaning}
            onClose={() => setConfirmOpen(false)}
            onConfirm={handleConfirmCleanup}
          />
        )}
        {toast && <ToastNotice toast={toast} onDismiss={() => setToast(null)} />}
      </main>
    </div>
  );
}

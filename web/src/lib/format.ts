// Text forms of sizes, dates and file types shared by the views.

const byteUnits = ["B", "KB", "MB", "GB", "TB"] as const;
const dayMs = 86_400_000;

/** Size text of the views: "0 B" for anything not a positive number, else one of B to TB. */
export function formatBytes(value: number): string {
  if (!Number.isFinite(value) || value <= 0) return "0 B";
  // Values below one byte would give a negative index; they are written in bytes.
  const index = Math.max(0, Math.min(byteUnits.length - 1, Math.floor(Math.log(value) / Math.log(1024))));
  const scaled = value / 1024 ** index;
  const digits = scaled >= 100 || index === 0 ? 0 : 1;
  return `${scaled.toFixed(digits)} ${byteUnits[index]}`;
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"} ago`;
}

/** How long ago a date text lies, in days, months or years; "Unknown" when it does not parse. */
export function formatRelativeDate(text: string, nowMs: number = Date.now()): string {
  const instant = Date.parse(text);
  if (Number.isNaN(instant)) return "Unknown";
  const days = Math.max(0, Math.floor((nowMs - instant) / dayMs));
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 30) return `${days} days ago`;
  if (days < 365) return plural(Math.floor(days / 30), "month");
  return plural(Math.floor(days / 365), "year");
}

/** Short type label of file badges: "DOC" for Google's own documents, else the extension. */
export function fileTypeLabel(name: string, mimeType?: string): string {
  if (mimeType !== undefined && mimeType.startsWith("application/vnd.google-apps")) return "DOC";
  const pieces = name.split(".");
  const extension = pieces[pieces.length - 1];
  if (pieces.length < 2 || extension === "") return "FILE";
  return Array.from(extension).slice(0, 4).join("").toUpperCase();
}

/**
 * The text of a failure for an error notification: the failure's own message when it has a
 * non-blank one, otherwise `fallback`.
 */
export function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error) {
    return error.message.trim() !== "" ? error.message : fallback;
  }
  if (typeof error === "string") {
    return error.trim() !== "" ? error : fallback;
  }
  if (typeof error === "object" && error !== null && "message" in error) {
    const raw = (error as { message?: unknown }).message;
    const text = raw === null || raw === undefined ? "" : String(raw).trim();
    if (text !== "") return text;
  }
  return fallback;
}

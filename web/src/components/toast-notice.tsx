import { Check, Info, X } from "lucide-react";
import type { Toast } from "../lib/records";

export interface ToastNoticeProps {
  toast: Toast;
  onDismiss: () => void;
}

export function ToastNotice({ toast, onDismiss }: ToastNoticeProps) {
  const Icon = toast.kind === "success" ? Check : toast.kind === "error" ? X : Info;
  return (
    <div className={`toast toast--${toast.kind}`} role={toast.kind === "error" ? "alert" : "status"}>
      <span>
        <Icon size={17} />
      </span>
      <p>{toast.message}</p>
      <button type="button" aria-label="Dismiss notification" onClick={onDismiss}>
        <X size={16} />
      </button>
    </div>
  );
}

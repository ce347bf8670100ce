import { useEffect, useRef, type ReactNode } from "react";
import { X } from "lucide-react";

const focusableSelector = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

export interface ModalProps {
  children: ReactNode;
  onClose: () => void;
  compact?: boolean;
  ariaLabel: string;
  dismissible?: boolean;
}

/** The dialog frame: traps focus, closes on Escape or the backdrop while dismissible, gives focus back. */
export function Modal({ children, onClose, compact = false, ariaLabel, dismissible = true }: ModalProps) {
  const dialogRef = useRef<HTMLElement>(null);
  // The key handler is installed once per showing but must see the latest props.
  const latest = useRef({ onClose, dismissible });
  latest.current = { onClose, dismissible };

  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    // Everything beside the dialog (up to the page's body) is inert while it is shown, except a
    // notification, which stays readable and dismissible above the dialog.
    const madeInert: HTMLElement[] = [];
    for (let node = dialog?.parentElement ?? null; node && node !== document.body; node = node.parentElement) {
      for (const sibling of Array.from(node.parentElement?.children ?? [])) {
        if (sibling === node || !(sibling instanceof HTMLElement) || sibling.inert || sibling.matches(".toast")) continue;
        sibling.inert = true;
        madeInert.push(sibling);
      }
    }
    if (dialog) {
      const target = dialog.querySelector<HTMLElement>("[data-autofocus]") ?? dialog;
      target.focus();
    }

    function handleKey(event: KeyboardEvent) {
      if (event.key === "Escape") {
        if (latest.current.dismissible) {
          event.preventDefault();
          latest.current.onClose();
        }
        return;
      }
      if (event.key !== "Tab" || !dialog) return;
      const focusable = Array.from(dialog.querySelectorAll<HTMLElement>(focusableSelector));
      if (focusable.length === 0) {
        event.preventDefault();
        dialog.focus();
        return;
      }
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    }

    document.addEventListener("keydown", handleKey);
    return () => {
      document.removeEventListener("keydown", handleKey);
      for (const element of madeInert) element.inert = false;
      // When the opener went away with the dialog (the selection bar after a cleanup), the focus
      // goes to the view's own fallback rather than to the page.
      const target = previous?.isConnected ? previous : document.querySelector<HTMLElement>("[data-focus-fallback]");
      target?.focus();
    };
  }, []);

  return (
    <div
      className="modal-backdrop"
      role="presentation"
      onMouseDown={() => {
        if (dismissible) onClose();
      }}
    >
      <section
        ref={dialogRef}
        className={compact ? "modal modal--compact" : "modal"}
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel}
        aria-busy={!dismissible}
        tabIndex={-1}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <button type="button" className="modal-close icon-button" aria-label="Close" onClick={onClose} disabled={!dismissible}>
          <X size={19} />
        </button>
        {children}
      </section>
    </div>
  );
}

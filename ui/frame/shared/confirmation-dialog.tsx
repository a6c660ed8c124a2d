import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { focusedElement, returnFocusTo } from "./focus-return";
import "./confirmation-dialog.css";

export interface ConfirmationDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description: string;
  confirmLabel: string;
  onConfirm: () => Promise<unknown>;
}

/**
 * The one modal for destructive actions. A failed action leaves the dialog
 * open and busy on purpose: the page that owns the action shows its own
 * outcome, and Cancel, Escape or a click outside still close it.
 */
export function ConfirmationDialog(props: ConfirmationDialogProps) {
  const { open, onOpenChange, title, description, confirmLabel, onConfirm } = props;
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const opener = useRef<HTMLElement | null>(null);

  // Before the dialog takes the focus (its own effect runs after layout effects).
  useLayoutEffect(() => {
    if (open) opener.current = focusedElement();
  }, [open]);

  useEffect(() => {
    if (!open) {
      running.current = false;
      setBusy(false);
    }
  }, [open]);

  const confirm = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await onConfirm();
    } catch {
      return;
    }
    onOpenChange(false);
  };

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="kavri-dialog-overlay" />
        <Dialog.Content
          className="kavri-dialog kavri-panel"
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            returnFocusTo(opener.current);
          }}
        >
          <Dialog.Title className="kavri-dialog-title">{title}</Dialog.Title>
          <Dialog.Description className="kavri-dialog-description">{description}</Dialog.Description>
          <div className="kavri-dialog-actions">
            <Dialog.Close asChild>
              <button type="button" className="kavri-button">
                Cancel
              </button>
            </Dialog.Close>
            <button type="button" className="kavri-button kavri-button-danger" disabled={busy} onClick={confirm}>
              {busy ? "Applying..." : confirmLabel}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

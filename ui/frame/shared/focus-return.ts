import { focusById, mainContentId } from "./skip-targets";

/** The element that holds the focus now; none when the page itself does. */
export function focusedElement(): HTMLElement | null {
  const focused = document.activeElement;
  return focused instanceof HTMLElement && focused !== document.body ? focused : null;
}

/**
 * Puts the focus back on `previous` after a dialog or palette closes, since
 * ours open from shortcuts and hosts rather than from a trigger the dialog
 * knows. When `previous` has gone with what the dialog did (a deleted chat's
 * card), the page's main content takes it, so it is never left nowhere.
 */
export function returnFocusTo(previous: HTMLElement | null): void {
  if (previous?.isConnected) {
    previous.focus();
    if (document.activeElement === previous) return;
  }
  focusById(mainContentId);
}

import { useEffect, type RefObject } from "react";
import { nextMenuPosition } from "../../frame/shared/use-menu-focus";

const enabledItems =
  '[role="menuitem"]:not(:disabled), [role="menuitemradio"]:not(:disabled), [role="menuitemcheckbox"]:not(:disabled)';

/**
 * The keyboard of a pop-up menu inside `anchor`, which also holds the button
 * that opens it. Opening moves focus to the chosen item (or the first); the
 * arrow keys, Home and End move between enabled items; Escape closes. Focus
 * goes back to the button whenever the menu closes with focus inside it, so a
 * keyboard user is never left on an element that no longer exists; a close by
 * a press elsewhere leaves focus where that press put it.
 */
export function useMenuKeyboard(
  open: boolean,
  anchor: RefObject<HTMLElement | null>,
  trigger: RefObject<HTMLButtonElement | null>,
  onClose: () => void,
) {
  useEffect(() => {
    const container = anchor.current;
    const button = trigger.current;
    if (!open || !container) return;
    const items = () => Array.from(container.querySelectorAll<HTMLElement>(enabledItems));
    const chosen = items().find((item) => item.getAttribute("aria-checked") === "true");
    (chosen ?? items()[0])?.focus();

    function onKeyDown(event: KeyboardEvent) {
      const list = items();
      const at = list.indexOf(document.activeElement as HTMLElement);
      const target = nextMenuPosition(event.key, at, list.length);
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        onClose();
      } else if (event.key === "Tab") {
        onClose();
      } else if (target !== null) {
        event.preventDefault();
        list[target]?.focus();
      }
    }
    container.addEventListener("keydown", onKeyDown);
    return () => {
      container.removeEventListener("keydown", onKeyDown);
      const focused = document.activeElement;
      if (!focused || focused === document.body || container.contains(focused)) button?.focus();
    };
  }, [open, anchor, trigger, onClose]);
}

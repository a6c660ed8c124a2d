import { useEffect, useRef, type KeyboardEvent, type RefObject } from "react";

const itemSelector = '[role="menuitem"]:not(:disabled)';

function menuItems(menu: HTMLElement | null): HTMLElement[] {
  return menu ? [...menu.querySelectorAll<HTMLElement>(itemSelector)] : [];
}

/** Where an arrow, Home or End key moves from `position` among `count` items; null for other keys. */
export function nextMenuPosition(key: string, position: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return position < 0 ? 0 : (position + 1) % count;
    case "ArrowUp":
      return position < 0 ? count - 1 : (position - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/**
 * The keyboard side of a menu opened from a button: its first item takes the
 * focus on opening, arrows, Home and End move among the items, and when the
 * menu closes while it held the focus (an item was picked, Escape was pressed)
 * the focus goes back to the button instead of being lost.
 */
export function useMenuFocus(
  open: boolean,
  menu: RefObject<HTMLElement | null>,
  trigger: RefObject<HTMLElement | null>,
): (event: KeyboardEvent<HTMLElement>) => void {
  const wasOpen = useRef(false);
  useEffect(() => {
    if (open) menuItems(menu.current)[0]?.focus();
    else if (wasOpen.current && (document.activeElement === null || document.activeElement === document.body)) {
      trigger.current?.focus();
    }
    wasOpen.current = open;
  }, [open, menu, trigger]);

  return (event) => {
    const items = menuItems(menu.current);
    const position = items.indexOf(document.activeElement as HTMLElement);
    const next = nextMenuPosition(event.key, position, items.length);
    if (next === null) return;
    event.preventDefault();
    items[next].focus();
  };
}

import { useEffect, type RefObject } from "react";

/** Calls onOutside when a pointer press lands outside every given element. */
export function useOutsidePress(open: boolean, elements: RefObject<HTMLElement | null>[], onOutside: () => void) {
  useEffect(() => {
    if (!open) return;
    function onPointerDown(event: PointerEvent) {
      const inside = elements.some((element) => element.current?.contains(event.target as Node));
      if (!inside) onOutside();
    }
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open, elements, onOutside]);
}

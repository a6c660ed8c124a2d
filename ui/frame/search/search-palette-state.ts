import { create } from "zustand";

interface SearchPaletteState {
  open: boolean;
  /** What held the focus when the palette opened: closing hands it back there. */
  returnFocusTo: HTMLElement | null;
  openPalette: () => void;
  closePalette: () => void;
}

function focusedElement(): HTMLElement | null {
  const focused = document.activeElement;
  return focused instanceof HTMLElement && focused !== document.body ? focused : null;
}

/** Whether the chat search palette is showing; the frame's Ctrl+K opens it. */
export const useSearchPaletteState = create<SearchPaletteState>()((set, get) => ({
  open: false,
  returnFocusTo: null,
  openPalette: () => set(get().open ? {} : { open: true, returnFocusTo: focusedElement() }),
  closePalette: () => set({ open: false }),
}));

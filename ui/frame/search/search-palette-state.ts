import { create } from "zustand";
import { focusedElement } from "../shared/focus-return";

interface SearchPaletteState {
  open: boolean;
  /** What held the focus when the palette opened: closing hands it back there. */
  returnFocusTo: HTMLElement | null;
  openPalette: () => void;
  closePalette: () => void;
}

/** Whether the chat search palette is showing; the frame's Ctrl+K opens it. */
export const useSearchPaletteState = create<SearchPaletteState>()((set, get) => ({
  open: false,
  returnFocusTo: null,
  openPalette: () => set(get().open ? {} : { open: true, returnFocusTo: focusedElement() }),
  closePalette: () => set({ open: false }),
}));

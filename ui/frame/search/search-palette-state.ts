import { create } from "zustand";

interface SearchPaletteState {
  open: boolean;
  openPalette: () => void;
  closePalette: () => void;
}

/** Whether the chat search palette is showing; the frame's Ctrl+K opens it. */
export const useSearchPaletteState = create<SearchPaletteState>()((set) => ({
  open: false,
  openPalette: () => set({ open: true }),
  closePalette: () => set({ open: false }),
}));

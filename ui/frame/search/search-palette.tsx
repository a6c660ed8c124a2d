import { lazy, Suspense } from "react";
import { useSearchPaletteState } from "./search-palette-state";

// The palette (its field, results and the dialog library under them) arrives
// with its first opening: most sessions never open it, and the window's first
// script stays smaller.
const SearchPaletteDialog = lazy(() => import("./search-palette-dialog"));

/** The chat search palette over the active profile's chats; the frame opens it. */
export function SearchPalette() {
  const open = useSearchPaletteState((state) => state.open);
  const closePalette = useSearchPaletteState((state) => state.closePalette);
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <SearchPaletteDialog onClose={closePalette} />
    </Suspense>
  );
}

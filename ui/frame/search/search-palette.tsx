import * as Dialog from "@radix-ui/react-dialog";
import { lazy, Suspense } from "react";
import { useSearchPaletteState } from "./search-palette-state";

// The palette's field and results arrive with its first opening: most
// sessions never open it, and the window's first script stays smaller.
const PaletteContent = lazy(() => import("./search-palette-content"));

/** The chat search palette over the active profile's chats; the frame opens it. */
export function SearchPalette() {
  const open = useSearchPaletteState((state) => state.open);
  const closePalette = useSearchPaletteState((state) => state.closePalette);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (next ? undefined : closePalette())}>
      <Dialog.Portal>
        <Dialog.Overlay className="kavri-dialog-overlay search-palette-backdrop" />
        {open ? (
          <Suspense fallback={null}>
            <PaletteContent onClose={closePalette} />
          </Suspense>
        ) : null}
      </Dialog.Portal>
    </Dialog.Root>
  );
}

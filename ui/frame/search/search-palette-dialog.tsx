import * as Dialog from "@radix-ui/react-dialog";
import PaletteContent from "./search-palette-content";

/** The open palette over the active profile's chats; mounted only while it is open. */
export default function SearchPaletteDialog({ onClose }: { onClose: () => void }) {
  return (
    <Dialog.Root open onOpenChange={(next) => (next ? undefined : onClose())}>
      <Dialog.Portal>
        <Dialog.Overlay className="kavri-dialog-overlay search-palette-backdrop" />
        <PaletteContent onClose={onClose} />
      </Dialog.Portal>
    </Dialog.Root>
  );
}

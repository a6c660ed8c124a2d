import { ImagePlus, Paperclip, Plus } from "lucide-react";
import { useEffect, useRef, type ChangeEvent } from "react";
import { useWorkspacePageStore, useWorkspacePageStoreApi } from "../page/workspace-page-store";
import { browserFileReaders, fileChooserAccept, readAttachments } from "./attachment-records";
import { useMenuKeyboard } from "../menus/use-menu-keyboard";
import { useOutsidePress } from "../menus/use-outside-press";
import "../menus/menu.css";

interface AttachmentMenuProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  supportsImages: boolean;
}

/** The Attach button, its menu and the two file choosers behind it. */
export function AttachmentMenu({ open, onToggle, onClose, supportsImages }: AttachmentMenuProps) {
  const pageStore = useWorkspacePageStoreApi();
  const chooserResetCount = useWorkspacePageStore((state) => state.chooserResetCount);
  const imageChooser = useRef<HTMLInputElement>(null);
  const fileChooser = useRef<HTMLInputElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const attachButton = useRef<HTMLButtonElement>(null);
  const menuRefs = useRef([menu]).current;
  useOutsidePress(open, menuRefs, onClose);
  useMenuKeyboard(open, menu, attachButton, onClose);

  useEffect(() => {
    if (imageChooser.current) imageChooser.current.value = "";
    if (fileChooser.current) fileChooser.current.value = "";
  }, [chooserResetCount]);

  async function onFilesChosen(event: ChangeEvent<HTMLInputElement>) {
    const input = event.target;
    const files = Array.from(input.files ?? []);
    if (files.length === 0) return;
    try {
      const records = await readAttachments(files, browserFileReaders);
      pageStore.getState().addAttachments(records);
    } catch (failure) {
      // Nothing is added and nothing is shown; the chooser and the menu stay.
      console.warn(failure instanceof Error && failure.message ? failure.message : "Could not read file.");
      return;
    }
    input.value = "";
    onClose();
  }

  return (
    <div className="vude-menu-anchor" ref={menu}>
      <button
        ref={attachButton}
        type="button"
        className="vude-icon-button vude-attach-button"
        aria-label="Attach"
        aria-expanded={open}
        onClick={onToggle}
      >
        <Plus size={16} aria-hidden />
      </button>
      {open && (
        <div className="vude-menu" role="menu">
          <button
            type="button"
            role="menuitem"
            disabled={!supportsImages}
            onClick={() => imageChooser.current?.click()}
          >
            <ImagePlus size={14} aria-hidden />
            Add image
          </button>
          <button type="button" role="menuitem" onClick={() => fileChooser.current?.click()}>
            <Paperclip size={14} aria-hidden />
            Add file
          </button>
        </div>
      )}
      <input ref={imageChooser} type="file" accept="image/*" multiple hidden onChange={onFilesChosen} />
      <input ref={fileChooser} type="file" accept={fileChooserAccept} multiple hidden onChange={onFilesChosen} />
    </div>
  );
}

import { Download } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import type { ExportFormat } from "../../api/chat-export";
import type { ExportNotice } from "../../frame/exports/use-export-file";
import { useMenuKeyboard } from "../menus/use-menu-keyboard";
import { useOutsidePress } from "../menus/use-outside-press";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import "../menus/menu.css";

const formats: readonly { format: ExportFormat; label: string }[] = [
  { format: "markdown", label: "Markdown (.md)" },
  { format: "json", label: "JSON (.json)" },
];

export interface ExportMenuProps {
  chat: WorkspaceChat;
  saving: boolean;
  onExport: (format: ExportFormat) => void;
}

/**
 * The chat header's Export button and its menu of formats. A chat with no
 * history yet has nothing to export, and without a profile there is no chat
 * of one's own.
 */
export function ExportMenu({ chat, saving, onExport }: ExportMenuProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const anchorRefs = useRef([anchor]).current;
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(open, anchorRefs, close);
  useMenuKeyboard(open, anchor, button, close);

  const available = chat.userId !== "" && chat.chatHasHistory;
  const choose = (format: ExportFormat) => {
    close();
    onExport(format);
  };

  return (
    <div className="vude-menu-anchor" ref={anchor}>
      <button
        ref={button}
        type="button"
        className="vude-icon-button vude-export-button"
        aria-label={saving ? "Exporting chat" : "Export chat"}
        title={available ? "Export chat" : "Nothing to export yet"}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-busy={saving}
        // While saving the button stays focusable, so that focus can return to it from the menu.
        aria-disabled={saving || undefined}
        disabled={!available}
        onClick={() => {
          if (!saving) setOpen((shown) => !shown);
        }}
      >
        <Download size={14} aria-hidden />
        {saving ? <span>Exporting...</span> : null}
      </button>
      {open && (
        <div className="vude-menu vude-menu-below" role="menu" aria-label="Export chat as">
          {formats.map(({ format, label }) => (
            <button key={format} type="button" role="menuitem" onClick={() => choose(format)}>
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** How the latest export of this chat ended; a failure is announced at once. */
export function ExportNoticeLine({ notice }: { notice: ExportNotice | null }) {
  if (notice === null) return null;
  return (
    <p
      className="vude-export-notice kavri-selectable"
      data-tone={notice.tone}
      role={notice.tone === "failure" ? "alert" : "status"}
    >
      {notice.text}
    </p>
  );
}

import { useQuery } from "@tanstack/react-query";
import { Check, ChevronDown, Wrench } from "lucide-react";
import { useId, useRef } from "react";
import { failureMessage } from "../../api/error-contract";
import { toolsQuery } from "../../api/tools";
import { useMenuKeyboard } from "../menus/use-menu-keyboard";
import { useOutsidePress } from "../menus/use-outside-press";
import { enabledToolNames, toolsNote, unsupportedReason } from "./tools-menu-text";
import "../menus/menu.css";
import "./reasoning-menu.css";
import "./tools-menu.css";

interface ToolsMenuProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  modelChosen: boolean;
  supportsTools: boolean;
  useTools: boolean;
  onChange: (useTools: boolean) => void;
}

/** The tools the model would be offered; read only while the menu is open. */
function EnabledTools({
  noteId,
  modelChosen,
  supportsTools,
}: {
  noteId: string;
  modelChosen: boolean;
  supportsTools: boolean;
}) {
  const catalogue = useQuery({ ...toolsQuery(), staleTime: 10_000, retry: 1, refetchOnWindowFocus: false });
  const names = enabledToolNames(catalogue.data);
  const note = toolsNote({
    modelChosen,
    supportsTools,
    loading: catalogue.isPending,
    failure: catalogue.isError ? failureMessage(catalogue.error, "The tools could not be read.") : "",
    enabledCount: names.length,
  });
  return (
    <>
      {names.length > 0 && (
        <ul className="vude-tools-list" aria-label="Enabled tools">
          {names.map((name) => (
            <li key={name}>{name}</li>
          ))}
        </ul>
      )}
      {note && (
        <p id={noteId} className="vude-menu-note">
          {note}
        </p>
      )}
    </>
  );
}

/** The chat's tools switch: a pill saying whether tools are on, and a menu with the switch and the enabled tools. */
export function ToolsMenu(props: ToolsMenuProps) {
  const { open, onToggle, onClose, modelChosen, supportsTools, useTools, onChange } = props;
  const menu = useRef<HTMLDivElement>(null);
  const pill = useRef<HTMLButtonElement>(null);
  const noteId = useId();
  const reasonId = useId();
  const menuRefs = useRef([menu]).current;
  useOutsidePress(open, menuRefs, onClose);
  useMenuKeyboard(open, menu, pill, onClose);
  const on = supportsTools && useTools;

  return (
    <div className="vude-menu-anchor" ref={menu}>
      <button
        ref={pill}
        type="button"
        className="vude-pill-button"
        title="Tools"
        aria-expanded={open}
        aria-describedby={supportsTools ? undefined : reasonId}
        onClick={onToggle}
      >
        <Wrench size={14} aria-hidden />
        {on ? "Tools on" : "Tools off"}
        <ChevronDown size={14} aria-hidden className={open ? "vude-chevron-open" : ""} />
      </button>
      {!supportsTools && (
        <span id={reasonId} className="kavri-visually-hidden">
          {unsupportedReason(modelChosen)}
        </span>
      )}
      {open && (
        <div className="vude-menu vude-tools-menu">
          <div className="vude-menu-items" role="menu" aria-label="Tools" aria-describedby={noteId}>
            <button
              type="button"
              role="menuitemcheckbox"
              aria-checked={on}
              disabled={!supportsTools}
              onClick={() => {
                onChange(!useTools);
                onClose();
              }}
            >
              <span className="vude-menu-check">{on && <Check size={14} aria-hidden />}</span>
              Use tools in this chat
            </button>
          </div>
          <EnabledTools noteId={noteId} modelChosen={modelChosen} supportsTools={supportsTools} />
        </div>
      )}
    </div>
  );
}

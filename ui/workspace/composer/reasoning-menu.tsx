import { Brain, Check, ChevronDown } from "lucide-react";
import { useId, useRef } from "react";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { ReasoningOption } from "../identity/current-chat";
import { useMenuKeyboard } from "../menus/use-menu-keyboard";
import { useOutsidePress } from "../menus/use-outside-press";
import "../menus/menu.css";
import "./reasoning-menu.css";

interface ReasoningMenuProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  options: ReasoningOption[];
  activeMode: string;
  /** Shown under the options when not empty. */
  note?: string;
}

/** The reasoning mode selector: a pill naming the active mode and a menu of the model's modes. */
export function ReasoningMenu({ open, onToggle, onClose, options, activeMode, note = "" }: ReasoningMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const noteId = useId();
  const pill = useRef<HTMLButtonElement>(null);
  const menuRefs = useRef([menu]).current;
  useOutsidePress(open, menuRefs, onClose);
  useMenuKeyboard(open, menu, pill, onClose);
  const active = options.find((option) => option.value === activeMode);

  return (
    <div className="vude-menu-anchor" ref={menu}>
      <button
        ref={pill}
        type="button"
        className="vude-pill-button"
        title="Reasoning mode"
        aria-expanded={open}
        onClick={onToggle}
      >
        <Brain size={14} aria-hidden />
        {active?.label ?? "Reasoning"}
        <ChevronDown size={14} aria-hidden className={open ? "vude-chevron-open" : ""} />
      </button>
      {open && (
        <div className="vude-menu">
          <div className="vude-menu-items" role="menu" aria-describedby={note ? noteId : undefined}>
            {options.map((option) => (
              <button
                key={option.value}
                type="button"
                role="menuitemradio"
                aria-checked={option.value === activeMode}
                onClick={() => {
                  useUiStateStore.getState().setReasoningMode(option.value);
                  onClose();
                }}
              >
                <span className="vude-menu-check">
                  {option.value === activeMode && <Check size={14} aria-hidden />}
                </span>
                {option.label}
              </button>
            ))}
          </div>
          {note && (
            <p id={noteId} className="vude-menu-note">
              {note}
            </p>
          )}
        </div>
      )}
    </div>
  );
}

import { useEffect, useRef, useState } from "react";
import { failureMessage } from "../../api/error-contract";
import { decideToolCall } from "../../api/tool-call-decision";
import type { ToolDecision } from "../../api/tool-records";

const decisions: readonly { decision: ToolDecision; label: string }[] = [
  { decision: "allow_once", label: "Allow once" },
  { decision: "allow_chat", label: "Allow in this chat" },
  { decision: "deny", label: "Deny" },
];

/** Whether moving the focus now would take it from someone typing, or from an open menu or dialog. */
function focusIsBusy(): boolean {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || focused === document.body) return false;
  if (focused.closest('[role="dialog"], [role="menu"]')) return true;
  if (focused.isContentEditable) return (focused.textContent ?? "") !== "";
  if (focused instanceof HTMLTextAreaElement || focused instanceof HTMLInputElement) return focused.value !== "";
  return false;
}

interface ToolCallDecisionButtonsProps {
  runId: string;
  callId: string;
  /** Named in the buttons' group so that a screen reader knows which call they answer. */
  toolLabel: string;
}

/**
 * "Allow once", "Allow in this chat", "Deny" for a call the live run waits on.
 * The first takes the focus as it appears unless the person is typing or in
 * a menu; the call's decided event, not this answer, replaces the buttons.
 */
export function ToolCallDecisionButtons({ runId, callId, toolLabel }: ToolCallDecisionButtonsProps) {
  const first = useRef<HTMLButtonElement>(null);
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState("");

  useEffect(() => {
    if (!focusIsBusy()) first.current?.focus({ preventScroll: true });
  }, []);

  async function decide(decision: ToolDecision) {
    setSending(true);
    setFailure("");
    try {
      await decideToolCall(runId, callId, decision);
    } catch (caught) {
      setFailure(failureMessage(caught, "The decision could not be sent."));
      setSending(false);
    }
  }

  return (
    <>
      <div className="vude-tool-call-decision" role="group" aria-label={`Decide on ${toolLabel}`}>
        {decisions.map(({ decision, label }, index) => (
          <button
            key={decision}
            ref={index === 0 ? first : undefined}
            type="button"
            className={`kavri-button kavri-button-compact${decision === "allow_once" ? " kavri-button-primary" : ""}`}
            disabled={sending}
            onClick={() => void decide(decision)}
          >
            {label}
          </button>
        ))}
      </div>
      {failure && (
        <p className="vude-tool-call-failure" role="alert">
          {failure}
        </p>
      )}
    </>
  );
}

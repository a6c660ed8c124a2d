import { ChevronDown, Wrench } from "lucide-react";
import { memo, useEffect, useId, useRef, useState } from "react";
import type { TimelineItem } from "./timeline";
import { ToolCallDecisionButtons } from "./tool-call-decision-buttons";
import {
  formattedArguments,
  outcomeText,
  resultLabel,
  showsResult,
  stepText,
  toolCallPhase,
  toolLabel,
} from "./tool-call-text";
import "./message-card.css";
import "./tool-call-card.css";

function ToolCallResult({ label, result, error }: { label: string; result: string; error: boolean }) {
  // An error is short and is the thing to read; a result may be long and the answer below tells of it.
  const [open, setOpen] = useState(error);
  const resultId = useId();
  return (
    <div className="vude-tool-call-result" data-error={error ? "true" : undefined}>
      <button
        type="button"
        className="vude-tool-call-result-toggle"
        aria-expanded={open}
        aria-controls={resultId}
        onClick={() => setOpen(!open)}
      >
        <ChevronDown size={12} aria-hidden className={open ? "vude-chevron-open" : ""} />
        {label}
      </button>
      <pre id={resultId} className="vude-tool-call-text kavri-selectable" hidden={!open}>
        {result}
      </pre>
    </div>
  );
}

/** One tool call in the timeline: what is called with what, the person's decision, and the result. */
export const ToolCallCard = memo(function ToolCallCard({ item }: { item: TimelineItem }) {
  const call = item.toolCall;
  const card = useRef<HTMLElement>(null);
  const phase = call ? toolCallPhase(call) : "cancelled";
  const asking = phase === "pending" && item.live && Boolean(item.runId);

  // The decision buttons go with the decision; the focus they held stays on the card.
  const wasAsking = useRef(asking);
  useEffect(() => {
    const focused = document.activeElement;
    if (wasAsking.current && !asking && (!focused || focused === document.body)) {
      card.current?.focus({ preventScroll: true });
    }
    wasAsking.current = asking;
  }, [asking]);

  if (!call) return null;
  const label = toolLabel(call);
  const step = stepText(call);
  return (
    <article
      ref={card}
      className="vude-message vude-message-assistant vude-tool-call"
      data-phase={phase}
      aria-label={`Tool call: ${label}`}
      tabIndex={-1}
    >
      <header className="vude-message-header">
        <span className="vude-role-label">TOOL</span>
        <Wrench size={12} aria-hidden className="vude-tool-call-icon" />
        <strong className="vude-tool-call-name">{label}</strong>
        {call.serverName && <span className="vude-tool-call-server">{call.serverName}</span>}
        {step && <span className="vude-tool-call-step">{step}</span>}
      </header>
      <pre className="vude-tool-call-text vude-tool-call-arguments kavri-selectable" aria-label="Arguments">
        {formattedArguments(call.arguments)}
      </pre>
      {asking ? (
        <>
          <p className="vude-tool-call-outcome">Waiting for your approval</p>
          <ToolCallDecisionButtons runId={item.runId ?? ""} callId={call.callId} toolLabel={label} />
        </>
      ) : (
        <p className="vude-tool-call-outcome" data-phase={phase}>
          {outcomeText(call)}
        </p>
      )}
      {showsResult(call) && (
        <ToolCallResult label={resultLabel(call)} result={call.result} error={phase === "failed"} />
      )}
    </article>
  );
});

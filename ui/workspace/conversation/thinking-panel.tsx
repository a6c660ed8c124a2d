import { X } from "lucide-react";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { displayTitle } from "../../frame/chats/title-rules";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import {
  chatStageLabel,
  durationChip,
  runStatusLabel,
  startTimeChip,
  thinkingEntries,
  type ThinkingEntry,
} from "./thinking-entries";
import "./thinking-panel.css";

function EntryChips({ entry }: { entry: ThinkingEntry }) {
  const duration = durationChip(entry.durationMs);
  const started = startTimeChip(entry.startedAt);
  return (
    <div className="vude-chips">
      {entry.model && <span className="vude-chip kavri-model-name">{entry.model}</span>}
      {duration && <span className="vude-chip">{duration}</span>}
      {started && <span className="vude-chip">{started}</span>}
      {entry.live && <span className="vude-chip vude-chip-live">Live</span>}
    </div>
  );
}

export function ThinkingPanel({ chat, onClose }: { chat: WorkspaceChat; onClose: () => void }) {
  const liveThinking = useUiStateStore((state) => state.liveThinking);
  const currentRunMode = useUiStateStore((state) => state.currentRunMode);
  const currentRunId = useUiStateStore((state) => state.currentRunId);
  const stage = useUiStateStore((state) => state.currentStage);
  const liveChatRun = chat.liveRunActiveHere && currentRunMode === "vude";

  const entries = thinkingEntries(chat.runs, {
    liveChatRun,
    liveRunId: currentRunId ?? "",
    liveThinking,
    shownRun: chat.shownRun,
    effectiveModel: chat.effectiveModel,
    now: new Date(),
  });
  const latest = entries.at(-1);
  const reference = latest?.status ?? chat.shownRun?.status;

  let pillText: string;
  let pillTone: string;
  if (liveChatRun) {
    pillText = chatStageLabel(stage);
    pillTone = "online";
  } else {
    pillText = reference === undefined ? "No run" : runStatusLabel(reference);
    const statuses = [latest?.status, chat.shownRun?.status];
    pillTone = statuses.includes("failed") ? "offline" : statuses.includes("completed") ? "subtle" : "muted";
  }

  return (
    <aside className="vude-thinking-panel" aria-label="Thinking">
      <header className="vude-thinking-header">
        <span className="vude-thinking-label">Thinking</span>
        <button type="button" className="vude-icon-button" aria-label="Close thinking panel" onClick={onClose}>
          <X size={14} aria-hidden />
        </button>
      </header>
      <h2>{displayTitle(chat.title, chat.threadId, "Run details")}</h2>
      <p className="vude-thinking-summary">
        {liveChatRun
          ? "New deciding traces append here and stay in order for this thread."
          : "Saved deciding traces stay here in order for this thread."}
      </p>
      <div className="vude-thinking-meta">
        <span className={`kavri-status-pill vude-tone-${pillTone}`}>{pillText}</span>
        {latest && <EntryChips entry={{ ...latest, live: false }} />}
        {entries.length > 1 && <span className="vude-chip">{entries.length} runs</span>}
      </div>
      <div className="vude-thinking-entries">
        {entries.length === 0 ? (
          <p className="vude-muted-text">
            {liveChatRun ? "Kavri has not emitted any deciding trace yet." : "No deciding trace yet for this thread."}
          </p>
        ) : (
          entries.map((entry, index) => (
            <section key={entry.runId || index} className="vude-thinking-entry">
              <EntryChips entry={entry} />
              <pre className="vude-trace">{entry.trace}</pre>
            </section>
          ))
        )}
      </div>
    </aside>
  );
}

import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import { useWorkspacePageStore } from "../page/workspace-page-store";
import { contextMeterAccessibleName, contextMeterLabel, contextMeterTooltip, readContextMeter } from "./context-meter";
import "./context-meter-button.css";

interface ContextMeterButtonProps {
  chat: WorkspaceChat;
  compactPending: boolean;
  onCompact: () => void;
}

export function ContextMeterButton({ chat, compactPending, onCompact }: ContextMeterButtonProps) {
  const promptText = useWorkspacePageStore((state) => state.promptText);
  const pendingPrompt = useUiStateStore((state) => state.pendingPrompt);
  const liveAnswer = useUiStateStore((state) => state.liveAnswer);
  const pendingAttachments = useUiStateStore((state) => state.pendingAttachments);
  const notice = useUiStateStore((state) => state.compactionNotice);
  const isStreaming = useUiStateStore((state) => state.isStreaming);
  const runMode = useUiStateStore((state) => state.currentRunMode);

  const noticeHere = notice && notice.userId === chat.userId && notice.threadId === chat.threadId ? notice : null;
  const reading = readContextMeter({
    context: chat.context,
    noticeContextWindow: noticeHere?.detectedContextWindow,
    shownRunContextWindow: chat.shownRun?.detected_context_window,
    history: chat.history,
    liveRunActiveInChat: chat.liveRunActiveHere,
    pendingPrompt,
    liveAnswer,
    pendingAttachments,
    promptText,
  });
  const compacting = compactPending || (isStreaming && runMode === "compact");
  const label = contextMeterLabel(reading, compacting);
  const disabled = isStreaming || chat.userId === "" || !chat.chatHasHistory || compactPending;

  return (
    <button
      type="button"
      className={`vude-context-meter vude-meter-${reading.tone}`}
      aria-label={contextMeterAccessibleName(label)}
      title={contextMeterTooltip(reading, chat.contextArrived)}
      disabled={disabled}
      onClick={onCompact}
    >
      <span className="vude-meter-fill" style={{ width: `${reading.percentage}%` }} aria-hidden />
      <span className="vude-meter-label">{label}</span>
    </button>
  );
}

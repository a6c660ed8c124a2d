import { useUiStateStore } from "../../frame/store/ui-state-store";
import { useWorkspacePageStoreApi } from "../page/workspace-page-store";
import { ErrorBanner, WaitingLine } from "./status-blocks";

/** Below the timeline: the waiting line until the first answer token, and the run's error. */
export function ConversationTail({ liveRunActiveHere }: { liveRunActiveHere: boolean }) {
  const pageStore = useWorkspacePageStoreApi();
  const liveAnswer = useUiStateStore((state) => state.liveAnswer);
  const liveError = useUiStateStore((state) => state.liveError);
  const stage = useUiStateStore((state) => state.currentStage);
  const runMode = useUiStateStore((state) => state.currentRunMode);
  const isStreaming = useUiStateStore((state) => state.isStreaming);

  // A run waiting on a tool says so even after the answer began.
  const toolStage = stage === "waiting_for_approval" || stage === "calling_tool";
  const showWaiting = liveRunActiveHere && isStreaming && (liveAnswer === "" || toolStage);
  if (!showWaiting && !liveError) return null;
  return (
    <div className="vude-timeline vude-timeline-tail">
      {showWaiting && (
        <WaitingLine
          mode={runMode}
          stage={stage}
          onOpenThinking={() => pageStore.getState().setThinkingPanelOpen(true)}
        />
      )}
      {liveError && <ErrorBanner message={liveError} />}
    </div>
  );
}

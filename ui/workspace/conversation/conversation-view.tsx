import { useEffect } from "react";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import { useWorkspacePageStoreApi } from "../page/workspace-page-store";
import type { RunEntryPoints } from "../run/use-run-entry-points";
import { ConversationTail } from "./conversation-tail";
import { applyingTarget, FindInChat, numericHitIndices } from "./find-in-chat";
import { IdleCard, OllamaWarning } from "./status-blocks";
import { TimelineEntries } from "./timeline-entries";
import { useExpandedSummaries } from "./use-expanded-summaries";
import { useMessageActions } from "./use-message-actions";
import { NearViewportContext, useNearViewportWatcher } from "./use-near-viewport";
import { useProgressiveReveal } from "./use-progressive-reveal";
import { useSearchJump } from "./use-search-jump";
import { useStickToBottom } from "./use-stick-to-bottom";
import { useTimeline } from "./use-timeline";
import "./conversation-view.css";

interface ConversationViewProps {
  chat: WorkspaceChat;
  runs: RunEntryPoints;
}

/** The open chat's timeline with its cards, the find-in-chat navigator, and what waits below it. */
export function ConversationView({ chat, runs }: ConversationViewProps) {
  const pageStore = useWorkspacePageStoreApi();
  const liveError = useUiStateStore((state) => state.liveError);
  const stage = useUiStateStore((state) => state.currentStage);
  const isStreaming = useUiStateStore((state) => state.isStreaming);
  const searchTarget = useUiStateStore((state) => state.searchJumpTarget);
  const { userId, threadId } = chat;

  const { timeline, points, anchor } = useTimeline(chat);
  const [expanded, toggleSummary] = useExpandedSummaries(userId, threadId);
  const { handlers, copiedKey, branching } = useMessageActions(chat, runs, anchor);
  const { scroller, onScroll } = useStickToBottom({ timeline, liveError, stage });
  // Page state that belongs to one chat; reset before a search jump into the chat turns sticking off.
  useEffect(() => {
    pageStore.getState().setThinkingPanelOpen(false);
    pageStore.getState().setStickToBottom(true);
  }, [userId, threadId, pageStore]);
  const { revealedFrom, firstPassFrom } = useProgressiveReveal({
    chatKey: `${userId}\u0000${threadId}`,
    itemCount: timeline.length,
    mustShow: applyingTarget(searchTarget, userId, threadId)?.historyIndex ?? undefined,
    scroller,
  });
  const nearViewport = useNearViewportWatcher(scroller);
  const { target, highlighted } = useSearchJump(userId, threadId, scroller, timeline, revealedFrom);

  return (
    <div className="vude-conversation">
      {chat.status.key === "ollama-offline" && <OllamaWarning ollamaUrl={chat.ollamaUrl} />}
      {target && numericHitIndices(target).length > 0 && <FindInChat target={target} />}
      <div className="vude-timeline-scroller" ref={scroller} onScroll={onScroll}>
        {timeline.length === 0 ? (
          <IdleCard status={chat.status} effectiveModel={chat.effectiveModel} />
        ) : (
          <NearViewportContext value={nearViewport}>
            <TimelineEntries
              timeline={timeline}
              revealedFrom={revealedFrom}
              firstPassFrom={firstPassFrom}
              points={points}
              anchor={anchor}
              expanded={expanded}
              onToggleSummary={toggleSummary}
              highlighted={highlighted}
              handlers={handlers}
              copiedKey={copiedKey}
              canBranch={userId !== ""}
              branching={branching}
              retryPending={runs.retryPending}
              isStreaming={isStreaming}
            />
          </NearViewportContext>
        )}
        <ConversationTail liveRunActiveHere={chat.liveRunActiveHere} />
      </div>
    </div>
  );
}

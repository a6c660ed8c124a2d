import { useEffect, useRef, type RefObject } from "react";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { useWorkspacePageStoreApi } from "../page/workspace-page-store";
import { applyingTarget, numericHitIndices } from "./find-in-chat";
import { useTimedKey } from "./use-timed-key";

const highlightMs = 2400;

/**
 * Find in chat: jumps to the picked hit once its card is drawn and
 * highlights it for a while. Returns this chat's target and the highlighted history index.
 */
export function useSearchJump(
  userId: string,
  threadId: string,
  scroller: RefObject<HTMLDivElement | null>,
  timeline: unknown,
  revealedFrom: number,
) {
  const pageStore = useWorkspacePageStoreApi();
  const searchTarget = useUiStateStore((state) => state.searchJumpTarget);
  const [highlighted, highlight] = useTimedKey<number>(highlightMs);
  const target = applyingTarget(searchTarget, userId, threadId);
  const handledTarget = useRef<unknown>(null);

  useEffect(() => {
    if (!target || handledTarget.current === target) return;
    if (target.historyIndex === null || target.historyIndex === undefined) {
      // A whole-chat pick is complete once the chat is open.
      if (numericHitIndices(target).length === 0) useUiStateStore.getState().clearSearchJumpTarget();
      return;
    }
    const card = scroller.current?.querySelector(`[data-history-index="${target.historyIndex}"]`);
    if (!card) return;
    handledTarget.current = target;
    pageStore.getState().setStickToBottom(false);
    card.scrollIntoView({ behavior: "smooth", block: "center" });
    highlight(target.historyIndex);
  }, [target, timeline, revealedFrom, pageStore, highlight, scroller]);

  return { target, highlighted };
}

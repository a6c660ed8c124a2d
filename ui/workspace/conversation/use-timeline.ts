import { useMemo, useRef } from "react";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import { appendLiveItems, branchPoints, messageItems, retryAnchor, type TimelineItem } from "./timeline";

/** The chat's timeline with its branch points and Retry anchor, rebuilt only when its inputs change. */
export function useTimeline(chat: WorkspaceChat) {
  const pendingPrompt = useUiStateStore((state) => state.pendingPrompt);
  const pendingAttachments = useUiStateStore((state) => state.pendingAttachments);
  const liveAnswer = useUiStateStore((state) => state.liveAnswer);
  const notice = useUiStateStore((state) => state.compactionNotice);
  const liveRunId = useUiStateStore((state) => state.currentRunId);
  const liveToolCalls = useUiStateStore((state) => state.liveToolCalls);
  const { userId, threadId, liveRunActiveHere } = chat;

  // The query cache keeps unchanged messages as the same objects across a
  // re-read, so their items (and cards) stay the same when the history refreshes.
  const itemCache = useRef(new WeakMap<object, TimelineItem[]>());
  const savedItems = useMemo(
    () =>
      chat.history.flatMap((message, index) => {
        const cached = itemCache.current.get(message);
        if (cached && cached[cached.length - 1]?.historyIndex === index) return cached;
        const items = messageItems(message, index);
        itemCache.current.set(message, items);
        return items;
      }),
    [chat.history],
  );
  const timeline = useMemo(
    () =>
      appendLiveItems(savedItems, {
        activeInChat: liveRunActiveHere,
        pendingPrompt,
        pendingAttachments,
        liveAnswer,
        notice,
        userId,
        threadId,
        liveRunId: liveRunId ?? undefined,
        liveToolCalls,
      }),
    [
      savedItems,
      liveRunActiveHere,
      pendingPrompt,
      pendingAttachments,
      liveAnswer,
      notice,
      userId,
      threadId,
      liveRunId,
      liveToolCalls,
    ],
  );
  const points = useMemo(() => branchPoints(timeline), [timeline]);
  const anchor = useMemo(() => retryAnchor(timeline), [timeline]);
  return { timeline, points, anchor };
}

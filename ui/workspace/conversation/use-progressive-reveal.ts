import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";
import { useWorkspacePageStore } from "../page/workspace-page-store";
import { currentReveal, revealMore, revealThrough, startReveal, type RevealState } from "./progressive-reveal";

/** After the first paint when the window is shown; a hidden window draws no frames, so then at once. */
function afterNextPaint(callback: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden") {
    timer = setTimeout(callback, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => (timer = setTimeout(callback, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/** Scrolls to the bottom, or to the same distance from it as before. */
function keepPlace(scroller: HTMLElement, stickToBottom: boolean, distanceFromBottom: number) {
  scroller.scrollTop = stickToBottom
    ? scroller.scrollHeight
    : scroller.scrollHeight - scroller.clientHeight - distanceFromBottom;
}

interface RevealInputs {
  chatKey: string;
  itemCount: number;
  /** A position whose card must be drawn now (a search hit), if any. */
  mustShow: number | undefined;
  scroller: RefObject<HTMLDivElement | null>;
}

/**
 * Which cards of the timeline are drawn: the newest first, then older ones a
 * batch per task. Returns the oldest drawn position and the position before
 * which cards arrived in later batches.
 */
export function useProgressiveReveal({ chatKey, itemCount, mustShow, scroller }: RevealInputs) {
  const stickToBottom = useWorkspacePageStore((state) => state.stickToBottom);
  const [stored, setStored] = useState<RevealState>(() => startReveal(chatKey, itemCount));
  let state = currentReveal(stored, chatKey, itemCount);
  if (mustShow !== undefined) state = revealThrough(state, mustShow);
  if (state !== stored) setStored(state);

  // Cards added above move what is on screen: a view that follows the newest
  // item stays at the bottom, any other keeps its distance from the bottom.
  const distanceFromBottom = useRef<number | undefined>(undefined);
  const lastBatchMs = useRef<number | undefined>(undefined);

  useLayoutEffect(() => {
    const element = scroller.current;
    const distance = distanceFromBottom.current;
    distanceFromBottom.current = undefined;
    if (element && distance !== undefined) keepPlace(element, stickToBottom, distance);
  }, [state.revealedFrom, scroller, stickToBottom]);

  useEffect(() => {
    if (state.revealedFrom === 0) return;
    return afterNextPaint(() => {
      const element = scroller.current;
      if (element) distanceFromBottom.current = element.scrollHeight - element.clientHeight - element.scrollTop;
      // Drawn at once, so that the time taken is this batch's own and sizes the next.
      const startedAt = performance.now();
      flushSync(() => setStored((previous) => revealMore(previous, lastBatchMs.current)));
      lastBatchMs.current = performance.now() - startedAt;
    });
  }, [state.revealedFrom, state.chatKey, scroller]);

  return { revealedFrom: state.revealedFrom, firstPassFrom: state.firstPassFrom };
}

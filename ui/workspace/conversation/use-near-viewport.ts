import { createContext, useContext, useEffect, useMemo, useRef, useState, type RefObject } from "react";

/** Tells a group of cards once it comes within a screen of the visible part of the conversation. */
export interface NearViewportWatcher {
  watch(element: Element, onNear: () => void): () => void;
}

export const NearViewportContext = createContext<NearViewportWatcher | null>(null);

/** One observer for the whole conversation, rooted at its scroller and made on first use. */
export function useNearViewportWatcher(scroller: RefObject<HTMLElement | null>): NearViewportWatcher {
  const observer = useRef<IntersectionObserver | null>(null);
  const waiting = useRef(new Map<Element, () => void>());
  useEffect(() => () => observer.current?.disconnect(), []);
  return useMemo(
    () => ({
      watch(element, onNear) {
        if (typeof IntersectionObserver !== "function") {
          onNear();
          return () => {};
        }
        observer.current ??= new IntersectionObserver(
          (entries, self) => {
            for (const entry of entries) {
              if (!entry.isIntersecting) continue;
              const callback = waiting.current.get(entry.target);
              waiting.current.delete(entry.target);
              self.unobserve(entry.target);
              callback?.();
            }
          },
          { root: scroller.current, rootMargin: "100% 0px" },
        );
        waiting.current.set(element, onNear);
        observer.current.observe(element);
        return () => {
          waiting.current.delete(element);
          observer.current?.unobserve(element);
        };
      },
    }),
    [scroller],
  );
}

/**
 * Whether cards show their content in full. Deferred ones show it plainly
 * until they first come near the visible part; once shown in full (or never
 * deferred) they stay so.
 */
export function useShownInFull<T extends Element>(deferred: boolean) {
  const watcher = useContext(NearViewportContext);
  const [wasNear, setWasNear] = useState(!deferred);
  const element = useRef<T>(null);
  const waiting = deferred && !wasNear && watcher !== null;
  useEffect(() => {
    if (!waiting || !element.current || !watcher) return;
    return watcher.watch(element.current, () => setWasNear(true));
  }, [waiting, watcher]);
  return { element, shownInFull: !waiting };
}

import { act, cleanup, render, waitFor } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { preloadLazyParts } from "../../test-support/lazy-parts";
import { createWorkspacePageStore, WorkspacePageStoreContext } from "../page/workspace-page-store";
import type { MessageCardHandlers } from "./message-card";
import { firstRevealCount } from "./progressive-reveal";
import { branchPoints, historyItem, type TimelineItem } from "./timeline";
import { TimelineEntries } from "./timeline-entries";
import { NearViewportContext, useNearViewportWatcher } from "./use-near-viewport";
import { useProgressiveReveal } from "./use-progressive-reveal";

// Markdown's renderer loads on first use; it is loaded before the tests.
preloadLazyParts("markdownRenderer");

// Drawing hundreds of cards, and older ones arriving a batch per frame, is
// slow work on a busy machine; these bounds are for that work alone.
const revealDeadlineMs = 60_000;
const patience = { timeout: revealDeadlineMs };

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const handlers: MessageCardHandlers = { onCopy: () => {}, onQuote: () => {}, onBranch: () => {}, onRetry: () => {} };

function chat(count: number, content: (index: number) => string): TimelineItem[] {
  return Array.from({ length: count }, (_, index) =>
    historyItem({ role: index % 2 === 0 ? "user" : "assistant", content: content(index) }, index),
  );
}

function Conversation({ timeline, mustShow }: { timeline: TimelineItem[]; mustShow?: number }) {
  const scroller = useRef<HTMLDivElement>(null);
  const { revealedFrom, firstPassFrom } = useProgressiveReveal({
    chatKey: "ana/main",
    itemCount: timeline.length,
    mustShow,
    scroller,
  });
  const nearViewport = useNearViewportWatcher(scroller);
  return (
    <div ref={scroller}>
      <NearViewportContext value={nearViewport}>
        <TimelineEntries
          timeline={timeline}
          points={branchPoints(timeline)}
          anchor={undefined}
          expanded={new Set()}
          onToggleSummary={() => {}}
          highlighted={undefined}
          handlers={handlers}
          copiedKey={undefined}
          canBranch
          branching={false}
          retryPending={false}
          isStreaming={false}
          revealedFrom={revealedFrom}
          firstPassFrom={firstPassFrom}
        />
      </NearViewportContext>
    </div>
  );
}

function renderConversation(timeline: TimelineItem[], mustShow?: number) {
  return render(
    <WorkspacePageStoreContext value={createWorkspacePageStore()}>
      <Conversation timeline={timeline} mustShow={mustShow} />
    </WorkspacePageStoreContext>,
  );
}

function drawnIndices(container: HTMLElement): number[] {
  return [...container.querySelectorAll("[data-history-index]")].map((card) =>
    Number(card.getAttribute("data-history-index")),
  );
}

/** An observer the test moves by hand: `bringNear` reports every watched element as near. */
function stubIntersectionObserver() {
  const observers: { callback: IntersectionObserverCallback; targets: Set<Element>; self: unknown }[] = [];
  class HandMovedObserver {
    private readonly entry;
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, targets: new Set<Element>(), self: this };
      observers.push(this.entry);
    }
    observe(target: Element) {
      this.entry.targets.add(target);
    }
    unobserve(target: Element) {
      this.entry.targets.delete(target);
    }
    disconnect() {
      this.entry.targets.clear();
    }
  }
  vi.stubGlobal("IntersectionObserver", HandMovedObserver);
  return () =>
    act(() => {
      for (const { callback, targets, self } of observers) {
        const entries = [...targets].map((target) => ({ target, isIntersecting: true }));
        callback(entries as unknown as IntersectionObserverEntry[], self as IntersectionObserver);
      }
    });
}

describe("a long chat's cards", { timeout: revealDeadlineMs }, () => {
  it("draws the newest cards first, then every older one in order", async () => {
    const { container } = renderConversation(chat(500, (index) => `Message ${index}`));
    const first = drawnIndices(container);
    expect(first.length).toBe(firstRevealCount);
    expect(first.at(-1)).toBe(499);
    await waitFor(() => expect(drawnIndices(container).length).toBe(500), patience);
    expect(drawnIndices(container)).toEqual(Array.from({ length: 500 }, (_, index) => index));
  });

  it("draws a short chat whole at once", () => {
    const { container } = renderConversation(chat(8, (index) => `Message ${index}`));
    expect(drawnIndices(container)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
  });

  it("draws the card of a search hit far back in the first pass", () => {
    const { container } = renderConversation(
      chat(500, (index) => `Message ${index}`),
      3,
    );
    expect(drawnIndices(container)[0]).toBe(3);
    expect(container.querySelector('[data-history-index="3"]')?.textContent).toContain("Message 3");
  });

  it("shows older Markdown plainly until its cards come near the visible part", async () => {
    const bringNear = stubIntersectionObserver();
    const { container } = renderConversation(chat(200, (index) => `Answer ${index} with \`code\``));
    await waitFor(() => expect(drawnIndices(container).length).toBe(200), patience);
    const oldest = () => container.querySelector('[data-history-index="0"]');
    expect(oldest()?.querySelector(".vude-plain-text")?.textContent).toBe("Answer 0 with `code`");
    expect(oldest()?.querySelector(".inline-code")).toBeNull();
    bringNear();
    await waitFor(() => expect(oldest()?.querySelector(".inline-code")?.textContent).toBe("code"), patience);
    const newest = container.querySelector('[data-history-index="199"]');
    expect(newest?.querySelector(".inline-code")?.textContent).toBe("code");
  });
});

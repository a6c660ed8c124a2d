// Opening a chat of 2,000 saved messages from the sidebar, with a scripted
// backend so that only the interface is measured: reports when the first
// messages and the newest one were on screen, when every message was in the
// page, and the main thread's longest task meanwhile. The real shell's figure
// for the same action comes from bench/window/window-bench.mjs.

import { it } from "vitest";
import { traceMainThread } from "../../frame/bench/main-thread-trace";
import { KavriSession } from "../../e2e/support/kavri-session";
import { startScriptedBackend } from "./scripted-backend";

const longChatMessages = 2_000;

interface OpenFigures {
  firstMs: number;
  newestOnScreenMs: number;
  allMs: number;
}

// Polls after each frame has been drawn, as the window benchmark does.
const openLongChatScript = (messages: number) =>
  new Promise<OpenFigures>((resolve, reject) => {
    const card = document.querySelector('.kavri-chat-card[data-thread-id="long"] .sidebar-chat-open');
    if (!(card instanceof HTMLElement)) throw new Error("the long chat is not in the sidebar");
    const isLong = (element: Element) => /Long (question|answer) /.test(element.textContent ?? "");
    const figures: OpenFigures = { firstMs: 0, newestOnScreenMs: 0, allMs: 0 };
    const started = performance.now();
    card.click();
    const look = () =>
      requestAnimationFrame(() =>
        setTimeout(() => {
          const now = performance.now() - started;
          const cards = [...document.querySelectorAll("[data-history-index]")].filter(isLong);
          if (!figures.firstMs && cards.length) figures.firstMs = now;
          const newest = document.querySelector(`[data-history-index="${messages - 1}"]`);
          const scroller = document.querySelector(".vude-timeline-scroller");
          if (!figures.newestOnScreenMs && newest && scroller) {
            const card = newest.getBoundingClientRect();
            const view = scroller.getBoundingClientRect();
            if (card.bottom > view.top && card.top < view.bottom) figures.newestOnScreenMs = now;
          }
          if (cards.length >= messages && figures.newestOnScreenMs) {
            figures.allMs = now;
            resolve(figures);
          } else if (now > 60_000) reject(new Error(`${cards.length} messages after 60 s`));
          else look();
        }, 0),
      );
    look();
  });

it("opens a chat of 2,000 saved messages (scripted backend)", async () => {
  const session = await KavriSession.open({
    backend: "never-answers",
    storedState: { state: { currentUserId: "ana", currentThreadId: "main", draftThreadModel: "m" }, version: 11 },
  });
  const port = (session as unknown as { runtime: { port: number } }).runtime.port;
  const backend = await startScriptedBackend(port, { savedMessages: 2, answerTokens: 0, longChatMessages });
  const page = session.page;
  try {
    await page.reload();
    await page.waitForSelector('.kavri-chat-card[data-thread-id="long"]');
    await page.waitForSelector('[data-history-index="1"] .code-block-code', { timeout: 60_000 });
    let opened: OpenFigures | undefined;
    const tasks = await traceMainThread(page, async () => {
      opened = await page.evaluate(openLongChatScript, longChatMessages);
    });
    console.log(
      JSON.stringify({
        messages: longChatMessages,
        firstMs: Math.round(opened?.firstMs ?? 0),
        newestOnScreenMs: Math.round(opened?.newestOnScreenMs ?? 0),
        allMs: Math.round(opened?.allMs ?? 0),
        ...tasks,
      }),
    );
  } finally {
    await session.close();
    await backend.close();
  }
});

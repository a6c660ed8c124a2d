// Streaming a long answer into a long chat: reports the longest main-thread
// task while the answer streams, how often earlier messages changed in the
// page, and the time from the terminal event to the saved answer on screen.

import { it } from "vitest";
import { KavriSession } from "../../e2e/support/kavri-session";
import { startScriptedBackend } from "./scripted-backend";

const savedMessages = 500;
const answerTokens = 20_000;

interface PageFigures {
  longTasks: number[];
  earlierMessageChanges: number;
  savedAnswerShownAt: number;
}

it("streams 20,000 tokens into a chat of 500 saved messages", async () => {
  const session = await KavriSession.open({
    backend: "never-answers",
    storedState: { state: { currentUserId: "ana", currentThreadId: "main", draftThreadModel: "m" }, version: 11 },
  });
  // The session hands the page an address where nothing listens; the scripted backend takes it.
  const port = (session as unknown as { runtime: { port: number } }).runtime.port;
  const backend = await startScriptedBackend(port, { savedMessages, answerTokens });
  const page = session.page;
  try {
    await page.reload();
    await page.waitForFunction(
      (count) => document.querySelectorAll(".code-block-code").length >= count,
      savedMessages / 2,
      { timeout: 120_000 },
    );
    await page.evaluate((savedIndex) => {
      const figures: PageFigures = { longTasks: [], earlierMessageChanges: 0, savedAnswerShownAt: 0 };
      (window as unknown as { benchFigures: PageFigures }).benchFigures = figures;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) figures.longTasks.push(entry.duration);
      }).observe({ type: "longtask" });
      const earlier = new MutationObserver((records) => (figures.earlierMessageChanges += records.length));
      document.querySelectorAll("[data-history-index]").forEach((card) =>
        earlier.observe(card, { subtree: true, childList: true, characterData: true }),
      );
      new MutationObserver(() => {
        if (!figures.savedAnswerShownAt && document.querySelector(`[data-history-index="${savedIndex}"]`)) {
          figures.savedAnswerShownAt = Date.now();
        }
      }).observe(document.body, { subtree: true, childList: true });
    }, savedMessages + 1);

    const prompt = page.getByRole("textbox", { name: "Prompt" });
    await prompt.fill("go");
    await prompt.press("Enter");
    await page.waitForFunction(
      () => (window as unknown as { benchFigures: PageFigures }).benchFigures.savedAnswerShownAt > 0,
      undefined,
      { timeout: 120_000 },
    );
    const figures = await page.evaluate(() => (window as unknown as { benchFigures: PageFigures }).benchFigures);
    console.log(
      JSON.stringify({
        longestTaskMs: Math.round(Math.max(0, ...figures.longTasks)),
        tasksOver50Ms: figures.longTasks.length,
        earlierMessageChanges: figures.earlierMessageChanges,
        terminalToSavedAnswerMs: figures.savedAnswerShownAt - backend.terminalWrittenAt(),
      }),
    );
  } finally {
    await session.close();
    await backend.close();
  }
});

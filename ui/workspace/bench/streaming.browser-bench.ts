// Streaming a long answer into a long chat: reports the longest main-thread
// task while the answer streams, how often earlier messages changed in the
// page, and the time from the terminal event to the saved answer on screen.
// Two backends: a scripted one that isolates the interface, and the real
// backend with the fake Ollama when its build is there (KAVRI_BUILD_DIR).

import { existsSync } from "node:fs";
import type { Page } from "playwright-core";
import { it } from "vitest";
import { backendExecutable } from "../../e2e/support/paths";
import { KavriSession } from "../../e2e/support/kavri-session";
import { waitUntil } from "../../e2e/support/wait-until";
import { backendRequest, openWorkspaceWithProfile, WorkspaceUi } from "../../e2e/workspace-ui";
import { startScriptedBackend } from "./scripted-backend";

const savedMessages = 500;
const answerTokens = 20_000;

interface PageFigures {
  longTasks: number[];
  longTaskStarts: number[];
  earlierMessageChanges: number;
  firstTextShownAt: number;
  /** When the streamed text first held `lastText`: the terminal event's final flush. */
  lastTextShownAt: number;
  savedAnswerShownAt: number;
}

/**
 * Until every saved card is in the page and the newest answer shows its
 * Markdown (`markdownSelector`); older answers show theirs as they near the view.
 */
async function waitForWholeChat(page: Page, count: number, markdownSelector: string) {
  await page.waitForFunction(
    ({ count, markdownSelector }) =>
      document.querySelectorAll("[data-history-index]").length >= count &&
      document.querySelector(`[data-history-index="${count - 1}"] ${markdownSelector}`) !== null,
    { count, markdownSelector },
    { timeout: 120_000 },
  );
}

/** Sends `promptText` and waits for the saved answer, watching the main thread meanwhile. */
async function measureStreaming(page: Page, savedIndex: number, promptText: string, lastText: string) {
  await page.evaluate(
    ({ savedIndex, lastText }) => {
      const figures: PageFigures = {
        longTasks: [],
        longTaskStarts: [],
        earlierMessageChanges: 0,
        firstTextShownAt: 0,
        lastTextShownAt: 0,
        savedAnswerShownAt: 0,
      };
      (window as unknown as { benchFigures: PageFigures }).benchFigures = figures;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          figures.longTasks.push(entry.duration);
          figures.longTaskStarts.push(performance.timeOrigin + entry.startTime);
        }
      }).observe({ type: "longtask" });
      const earlier = new MutationObserver((records) => (figures.earlierMessageChanges += records.length));
      document
        .querySelectorAll("[data-history-index]")
        .forEach((card) => earlier.observe(card, { subtree: true, childList: true, characterData: true }));
      new MutationObserver(() => {
        const now = Date.now();
        const pieces = document.querySelectorAll(".vude-streaming-piece");
        if (pieces.length && !figures.firstTextShownAt) figures.firstTextShownAt = now;
        if (pieces.length && !figures.lastTextShownAt && pieces[pieces.length - 1].textContent?.endsWith(lastText)) {
          figures.lastTextShownAt = now;
        }
        if (!figures.savedAnswerShownAt && document.querySelector(`[data-history-index="${savedIndex}"]`)) {
          figures.savedAnswerShownAt = now;
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    },
    { savedIndex, lastText },
  );
  const prompt = page.getByRole("textbox", { name: "Prompt" });
  await prompt.fill(promptText);
  await prompt.press("Enter");
  await page.waitForFunction(
    () => (window as unknown as { benchFigures: PageFigures }).benchFigures.savedAnswerShownAt > 0,
    undefined,
    { timeout: 300_000 },
  );
  return page.evaluate(() => (window as unknown as { benchFigures: PageFigures }).benchFigures);
}

function report(backend: string, figures: PageFigures) {
  const whileStreaming = figures.longTasks.filter((_, index) => {
    const start = figures.longTaskStarts[index];
    return start >= figures.firstTextShownAt && start <= figures.lastTextShownAt;
  });
  console.log(
    JSON.stringify({
      backend,
      streamedForMs: figures.lastTextShownAt - figures.firstTextShownAt,
      longestTaskWhileStreamingMs: Math.round(Math.max(0, ...whileStreaming)),
      tasksOver50MsWhileStreaming: whileStreaming.length,
      longestTaskUntilSavedMs: Math.round(Math.max(0, ...figures.longTasks)),
      earlierMessageChanges: figures.earlierMessageChanges,
      terminalToSavedAnswerMs: figures.savedAnswerShownAt - figures.lastTextShownAt,
    }),
  );
}

it("streams 20,000 tokens into a chat of 500 saved messages (scripted backend)", async () => {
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
    await waitForWholeChat(page, savedMessages, ".code-block-code");
    report("scripted", await measureStreaming(page, savedMessages + 1, "go", `w${answerTokens - 1}`));
  } finally {
    await session.close();
    await backend.close();
  }
});

it.skipIf(!existsSync(backendExecutable))(
  "streams 20,000 tokens into a chat of 500 saved messages (backend and fake Ollama)",
  async () => {
    const session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    try {
      // 250 short runs make the 500 saved messages.
      for (let turn = 0; turn < savedMessages / 2; turn += 1) {
        const { run_id: runId } = await backendRequest(session, "POST", "/vude", {
          prompt: `[[answer:Answer ${turn} with \`code\`.]] question ${turn}`,
          user_id: "ana",
          thread_id: "main",
          vude_model: "gpt-oss:20b",
          temperature: 0.5,
          reasoning_mode: "low",
          cross_vude_memory: false,
          auto_compact_long_chats: false,
          attachments: [],
        });
        await waitUntil(
          `run ${turn} to finish`,
          async () => {
            const run = await backendRequest(session, "GET", `/runs/${encodeURIComponent(runId)}`);
            return run.status === "completed" || run.status === "failed" ? run : undefined;
          },
          60_000,
          20,
        );
      }
      await session.page.reload();
      await ui.waitForSavedAnswer(`Answer ${savedMessages / 2 - 1}`);
      await waitForWholeChat(session.page, savedMessages, ".inline-code");
      report(
        "backend with fake Ollama",
        await measureStreaming(session.page, savedMessages + 1, `[[tokens:${answerTokens}]] go`, `t${answerTokens}`),
      );
    } finally {
      await session.close();
    }
  },
);

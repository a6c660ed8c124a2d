import type { Page, Route } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { blockingFindings } from "./support/accessibility";
import { KavriSession } from "./support/kavri-session";
import { saveScreen } from "./support/screens";
import { storedUiState } from "./support/stored-ui-state";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

const deadlineMs = 60_000;

const call = {
  step: 1,
  server_id: "s1",
  server_name: "Files",
  tool_name: "list_directory",
  tool_title: "",
  arguments: { path: "/home/ana/notes" },
  is_error: false,
  duration_ms: 240,
};

const savedChat = {
  thread: {
    user_id: "ana",
    thread_id: "t1",
    title: "Notes",
    vude_model: "qwen-tools:latest",
    temperature: null,
    last_mode: "vude",
    updated_at: "2026-12-16T02:00:00Z",
    last_prompt: "What is in my notes?",
    last_run_id: "r1",
    use_tools: true,
  },
  history: [
    { role: "user", content: "What is in my notes?", run_id: "r1" },
    {
      role: "assistant",
      content: "Your notes folder holds plan.md and ideas.md.",
      run_id: "r1",
      tool_calls: [
        {
          ...call,
          call_id: "c1",
          decision: "allow_once",
          status: "completed",
          result: "[FILE] plan.md\n[FILE] ideas.md",
          result_size: 1200,
        },
        {
          ...call,
          call_id: "c2",
          step: 2,
          tool_name: "read_file",
          arguments: { path: "/home/ana/.ssh/id_rsa" },
          decision: "allow_once",
          status: "completed",
          is_error: true,
          result: "Access denied: /home/ana/.ssh is outside the granted folders.",
          result_size: 61,
        },
        {
          ...call,
          call_id: "c3",
          step: 3,
          tool_name: "write_file",
          arguments: { path: "/home/ana/notes/plan.md", content: "Everything is done. ".repeat(20) },
          decision: "deny",
          status: "denied",
          result: "The person denied this tool call.",
          result_size: 33,
        },
      ],
    },
  ],
};

/** Answers the chat's reads in the backend's stead: one profile with one chat whose answer used tools. */
async function scriptSavedChat(page: Page, backendPort: number, origin: string) {
  const headers = { "Access-Control-Allow-Origin": origin, "Content-Type": "application/json" };
  const answers: Record<string, unknown> = {
    "/users": [{ user_id: "ana", protection: "passwordless", locked: false }],
    "/models": {
      ollama_online: true,
      has_local_models: true,
      models: ["qwen-tools:latest"],
      model_details: [
        { name: "qwen-tools:latest", supports_images: false, supports_reasoning: false, supports_tools: true },
      ],
    },
    "/threads": [savedChat.thread],
    "/threads/t1/history": savedChat.history,
    "/threads/t1/context": { context_window: 8192, representation_tokens: 300 },
    "/threads/t1/runs": [],
    "/runs/r1": {
      run_id: "r1",
      thread_id: "t1",
      mode: "vude",
      status: "completed",
      vude_model: "qwen-tools:latest",
      started_at: "2026-12-16T02:00:00Z",
      events: [],
    },
  };
  await page.route(
    (url) => url.port === String(backendPort) && Object.hasOwn(answers, url.pathname),
    (route: Route) => {
      if (route.request().method() !== "GET") return route.continue();
      const path = new URL(route.request().url()).pathname;
      return route.fulfill({ status: 200, headers, body: JSON.stringify(answers[path]) });
    },
  );
}

describe("tool calls in a saved chat", () => {
  it("shows each call with its decision, its result folded and an error open, with nothing blocking", async () => {
    session = await KavriSession.open();
    await scriptSavedChat(session.page, session.backend!.runtime.port, session.site.origin);
    await session.seedStoredState(
      storedUiState({ currentUserId: "ana", currentThreadId: "t1", currentThreadTitle: "Notes" }),
    );
    const page = session.page;
    await page.goto(`${session.site.origin}/index.html#/`);

    const calls = page.getByRole("article", { name: /^Tool call:/ });
    await calls.nth(2).waitFor({ timeout: deadlineMs });
    expect(await calls.evaluateAll((cards) => cards.map((card) => card.getAttribute("aria-label")))).toEqual([
      "Tool call: list_directory",
      "Tool call: read_file",
      "Tool call: write_file",
    ]);
    const listed = calls.nth(0);
    expect(await listed.locator(".vude-tool-call-outcome").innerText()).toBe("Allowed once · Done · 240 ms");
    const result = listed.getByRole("button", { name: "Result · 1.2 KB" });
    expect(await result.getAttribute("aria-expanded")).toBe("false");
    await result.focus();
    await page.keyboard.press("Enter");
    await listed.getByText("[FILE] ideas.md").waitFor({ timeout: deadlineMs });
    expect(await calls.nth(1).getByRole("button", { name: "Error · 61 B" }).getAttribute("aria-expanded")).toBe("true");
    expect(await calls.nth(2).locator(".vude-tool-call-outcome").innerText()).toBe("Denied");
    expect(await page.getByRole("button", { name: "Tools on" }).count()).toBe(1);

    expect(await blockingFindings(page, "Saved tool calls", ".vude-timeline")).toEqual([]);
    await saveScreen(page, "workspace-tool-calls");
    expect(session.pageErrors).toEqual([]);
  });
});

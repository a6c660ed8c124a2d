import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { Page, Route } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { blockingFindings } from "./support/accessibility";
import { KavriSession } from "./support/kavri-session";
import { saveScreen } from "./support/screens";
import { storedUiState } from "./support/stored-ui-state";

let session: KavriSession | null = null;
let streamServer: Server | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
  streamServer?.closeAllConnections();
  await new Promise((resolve) => (streamServer ? streamServer.close(resolve) : resolve(undefined)));
  streamServer = null;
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

/**
 * Answers the chat's reads in the backend's stead: one profile with one chat
 * whose answer used tools. The answers can be changed as the journey goes on.
 */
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
  return answers;
}

/**
 * A run's event stream as the backend sends it, from a server of the test's
 * own (a fulfilled route cannot stream): the call is asked for, then the
 * stream waits until `decide` is called before it tells the rest.
 */
async function startScriptedRunStream(origin: string) {
  let decide: (decision: string) => void = () => {};
  const decided = new Promise<string>((resolve) => (decide = resolve));
  const server = createServer((_request, response) => {
    response.writeHead(200, {
      "Content-Type": "text/event-stream",
      "Access-Control-Allow-Origin": origin,
      "Cache-Control": "no-cache",
    });
    const send = (type: string, payload: Record<string, unknown>) =>
      response.write(`data: ${JSON.stringify({ type, payload })}\n\n`);
    send("stage_changed", { stage: "running" });
    send("tool_call_requested", {
      call_id: "c9",
      step: 1,
      step_limit: 8,
      server_id: "s1",
      server_name: "Files",
      tool_name: "write_file",
      tool_title: "Write file",
      arguments: { path: "/home/ana/notes/plan.md", content: "Tidy." },
    });
    send("stage_changed", { stage: "waiting_for_approval" });
    void decided.then((decision) => {
      send("tool_call_decided", { call_id: "c9", decision, automatic: false });
      send("stage_changed", { stage: "calling_tool" });
      send("tool_call_started", { call_id: "c9" });
      send("tool_call_finished", {
        call_id: "c9",
        status: "completed",
        is_error: false,
        result: "Wrote 5 bytes to plan.md",
        result_size: 24,
        duration_ms: 30,
      });
      send("stage_changed", { stage: "running" });
      send("token", { text: "Your plan is tidy now." });
      send("run_completed", {});
      response.end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, address: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, decide };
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

describe("a tool call in a live run", () => {
  it("waits for the person, takes the focus, and goes on once allowed from the keyboard", async () => {
    session = await KavriSession.open();
    const page = session.page;
    const origin = session.site.origin;
    const backendPort = session.backend!.runtime.port;
    const answers = await scriptSavedChat(page, backendPort, origin);
    const stream = await startScriptedRunStream(origin);
    streamServer = stream.server;
    const sentRuns: unknown[] = [];
    const decisions: unknown[] = [];
    const headers = { "Access-Control-Allow-Origin": origin, "Content-Type": "application/json" };
    await page.route(
      (url) => url.port === String(backendPort) && /^\/(vude|runs\/r2)/.test(url.pathname),
      (route: Route) => {
        const request = route.request();
        const path = new URL(request.url()).pathname;
        if (request.method() === "OPTIONS") return route.continue();
        if (path === "/vude/stream/r2") return route.continue({ url: `${stream.address}${path}` });
        if (request.method() === "POST" && path === "/vude") {
          sentRuns.push(request.postDataJSON());
          return route.fulfill({ status: 200, headers, body: JSON.stringify({ run_id: "r2" }) });
        }
        if (request.method() === "POST" && path === "/runs/r2/tool-calls/c9/decision") {
          const { decision } = request.postDataJSON() as { decision: string };
          decisions.push(decision);
          // What the backend saves once the run is over.
          answers["/threads/t1/history"] = [
            ...savedChat.history,
            { role: "user", content: "Tidy my plan", run_id: "r2" },
            {
              role: "assistant",
              content: "Your plan is tidy now.",
              run_id: "r2",
              tool_calls: [
                {
                  ...call,
                  call_id: "c9",
                  tool_name: "write_file",
                  tool_title: "Write file",
                  arguments: { path: "/home/ana/notes/plan.md", content: "Tidy." },
                  decision,
                  status: "completed",
                  result: "Wrote 5 bytes to plan.md",
                  result_size: 24,
                  duration_ms: 30,
                },
              ],
            },
          ];
          stream.decide(decision);
          return route.fulfill({ status: 200, headers, body: JSON.stringify({ call_id: "c9", decision }) });
        }
        const record = {
          run_id: "r2",
          thread_id: "t1",
          mode: "vude",
          status: "running",
          vude_model: "qwen-tools:latest",
          started_at: "",
          events: [],
        };
        return route.fulfill({ status: 200, headers, body: JSON.stringify(record) });
      },
    );
    await session.seedStoredState(
      storedUiState({ currentUserId: "ana", currentThreadId: "t1", currentThreadTitle: "Notes" }),
    );
    await page.goto(`${origin}/index.html#/`);

    const prompt = page.getByRole("textbox", { name: "Prompt" });
    await prompt.waitFor({ timeout: deadlineMs });
    await page.getByRole("article", { name: "Tool call: write_file" }).waitFor({ timeout: deadlineMs });
    await prompt.fill("Tidy my plan");
    await prompt.press("Enter");

    const pending = page.getByRole("article", { name: "Tool call: Write file" });
    const allow = pending.getByRole("button", { name: "Allow once" });
    await allow.waitFor({ timeout: deadlineMs });
    expect(sentRuns).toMatchObject([{ prompt: "Tidy my plan", thread_id: "t1", use_tools: true }]);
    expect(await pending.getByText("Step 1 of 8").count()).toBe(1);
    await page.getByText("Waiting for your approval", { exact: true }).first().waitFor({ timeout: deadlineMs });
    expect(await allow.evaluate((button) => button === document.activeElement)).toBe(true);
    expect(await blockingFindings(page, "Pending tool call", ".vude-timeline-scroller")).toEqual([]);
    await saveScreen(page, "workspace-tool-call-pending");

    await page.keyboard.press("Enter");
    await page.getByText("Your plan is tidy now.").waitFor({ timeout: deadlineMs });
    expect(decisions).toEqual(["allow_once"]);
    const done = page.getByRole("article", { name: "Tool call: Write file" });
    await done.getByRole("button", { name: "Result · 24 B" }).waitFor({ timeout: deadlineMs });
    expect(await done.locator(".vude-tool-call-outcome").innerText()).toBe("Allowed once · Done · 30 ms");
    await saveScreen(page, "workspace-tool-call-allowed");
    expect(session.pageErrors).toEqual([]);
  });
});

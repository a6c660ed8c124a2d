import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen, within } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, installFakeShell, jsonResponse, runtimeRecord, type SentRequest } from "../api/fake-backend";
import { useUiStateStore } from "../frame/store/ui-state-store";
import { DiagnosticsPage } from "./diagnostics-page";

const threads = [
  {
    thread_id: "main",
    title: "",
    last_run_id: "r1",
    vude_model: "qwen3:8b",
    temperature: null,
    updated_at: "2025-03-07T12:00:00Z",
  },
  { thread_id: "t2", title: "Trip", last_run_id: "r1", vude_model: "qwen3:8b" },
  { thread_id: "t3", title: "Empty", last_run_id: "" },
];

const run = {
  run_id: "r1",
  thread_id: "main",
  thread_title: "",
  mode: "vude",
  status: "completed",
  vude_model: "qwen3:8b",
  started_at: "2025-03-07T12:00:00Z",
  prompt: "Plan my week",
  events: [],
  diagnostics: {
    first_token_latency_ms: 850,
    total_duration_ms: 1234,
    output_tokens_per_second_estimate: 12.5,
    output_tokens_estimate: 12345,
    tool_calls: 3,
    tool_time_ms: 2500,
  },
};

let releaseRun: () => void = () => undefined;
let sent: SentRequest[] = [];
let runStatuses: string[] = [];

beforeEach(() => {
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
  const runArrives = new Promise<void>((resolve) => (releaseRun = resolve));
  sent = installFakeFetch(async (request) => {
    const path = request.url.slice("http://127.0.0.1:4100".length);
    if (path === "/status")
      return jsonResponse({ security: { sqlite_encrypted_at_rest: true, vector_store_encrypted_at_rest: true } });
    if (path === "/models") return jsonResponse({ models: ["a", "b"], ollama_online: true, has_local_models: true });
    if (path.startsWith("/threads")) return jsonResponse(threads);
    if (path === "/runs/r1") {
      await runArrives;
      return jsonResponse({ ...run, status: runStatuses.shift() ?? run.status });
    }
    return jsonResponse({ detail: "no" }, 404, "Not Found");
  });
  useUiStateStore.setState({ currentUserId: "ana", currentThreadId: "main" });
  runStatuses = [];
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

function openPage() {
  const router = createMemoryRouter([{ path: "/advanced", element: <DiagnosticsPage /> }], {
    initialEntries: ["/advanced"],
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
}

describe("the Diagnostics page", () => {
  it("shows the empty state until the chosen run arrives, asking for a shared run once", async () => {
    openPage();
    const runtime = await screen.findByRole("region", { name: "Runtime" });
    await within(runtime).findByText("Connected");
    expect(within(runtime).getByText("Online")).toBeTruthy();
    expect(within(runtime).getByText("Chat models").nextElementSibling?.textContent).toBe("2");
    expect(within(runtime).getByText("Encrypted at rest")).toBeTruthy();
    const current = screen.getByRole("region", { name: "Current thread" });
    await within(current).findByText("Model setting");
    expect(within(current).getByRole("heading").textContent).toBe("Main");
    expect(screen.getByRole("heading", { name: "No diagnostics yet" })).toBeTruthy();

    releaseRun();
    const card = await screen.findByRole("article", { name: "Run Main" });
    for (const text of ["850 ms", "1.23 s", "12.50 tok/s", "12,345", "completed", "qwen3:8b - vude", "Plan my week"]) {
      expect(within(card).getByText(text)).toBeTruthy();
    }
    expect(within(card).getByText("Tool calls").nextElementSibling?.textContent).toBe("3");
    expect(within(card).getByText("Tool time").nextElementSibling?.textContent).toBe("2.50 s");
    expect(screen.queryByRole("heading", { name: "No diagnostics yet" })).toBeNull();
    expect(sent.filter((request) => request.url.includes("/runs/"))).toHaveLength(1);
  });

  it("reads a run under way again until it has settled, then no more", async () => {
    // Only the polls' clock is faked, so no test waits on real seconds; the
    // answers still arrive as promises, and the page is watched for them.
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const runReads = () => sent.filter((request) => request.url.endsWith("/runs/r1")).length;
    runStatuses = ["running"];
    releaseRun();
    openPage();
    const card = await screen.findByRole("article", { name: "Run Main" });
    expect(within(card).getByText("running")).toBeTruthy();
    expect(runReads()).toBe(1);

    await act(() => vi.advanceTimersByTimeAsync(2_000));
    await within(card).findByText("completed");
    expect(runReads()).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(runReads()).toBe(2);
  });
});

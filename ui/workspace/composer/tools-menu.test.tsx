import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, installFakeShell, jsonResponse, runtimeRecord } from "../../api/fake-backend";
import type { ToolCatalogue } from "../../api/tool-records";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import {
  chatUsesTools,
  createWorkspacePageStore,
  WorkspacePageStoreContext,
  type WorkspacePageStore,
} from "../page/workspace-page-store";
import type { RunEntryPoints } from "../run/use-run-entry-points";
import { Composer } from "./composer";

// A guard against a hang only: the first answer comes through the runtime
// discovery and the fake fetch, which a busy machine can make slow.
const patience = { timeout: 30_000 };

const catalogue: ToolCatalogue = {
  servers: [
    {
      id: "built_in",
      name: "Kavri Vude",
      built_in: true,
      state: "running",
      state_detail: "",
      tools: [{ name: "run_code", title: "Run code", description: "", enabled: true }],
    },
    {
      id: "s1",
      name: "Files",
      built_in: false,
      state: "stopped",
      state_detail: "",
      tools: [
        { name: "read_file", title: "", description: "", enabled: true },
        { name: "write_file", title: "", description: "", enabled: false },
      ],
    },
  ],
};

let pageStore: WorkspacePageStore;

beforeEach(() => {
  pageStore = createWorkspacePageStore();
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4600)) });
  installFakeFetch(() => jsonResponse(catalogue));
  useUiStateStore.setState({ isStreaming: false, currentRunId: null, currentRunMode: null });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

const runs = {
  send: vi.fn(async () => {}),
  sendPending: false,
  retry: vi.fn(async () => {}),
  retryPending: false,
  compact: vi.fn(async () => {}),
  compactPending: false,
  stop: vi.fn(async () => {}),
  stopPending: false,
} satisfies RunEntryPoints;

function show(fields: Partial<WorkspaceChat>) {
  const chat = {
    userId: "ana",
    threadId: "trip",
    history: [],
    context: undefined,
    contextArrived: false,
    supportsImages: false,
    reasoningSelectorShown: false,
    reasoningOptions: [],
    status: { canStartVude: true, composerPlaceholder: "Ask." },
    ...fields,
  } as unknown as WorkspaceChat;
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <WorkspacePageStoreContext.Provider value={pageStore}>
        <Composer chat={chat} runs={runs} />
      </WorkspacePageStoreContext.Provider>
    </QueryClientProvider>,
  );
  return { user: userEvent.setup(), chat };
}

const pill = (name: string) => screen.getByRole("button", { name });

describe("the tools switch", () => {
  it("is disabled for a model without tools, and says why", async () => {
    const { user } = show({
      effectiveModel: "gemma3:4b",
      supportsTools: false,
      record: { use_tools: true } as WorkspaceChat["record"],
    });
    const button = pill("Tools off");
    expect(document.getElementById(button.getAttribute("aria-describedby") ?? "")?.textContent).toBe(
      "This model can't use tools.",
    );
    await user.click(button);
    const item = screen.getByRole("menuitemcheckbox", { name: "Use tools in this chat" }) as HTMLButtonElement;
    expect(item.disabled).toBe(true);
    expect(item.getAttribute("aria-checked")).toBe("false");
    const note = document.getElementById(screen.getByRole("menu").getAttribute("aria-describedby") ?? "");
    expect(note?.textContent).toBe("This model can't use tools.");
  });

  it("starts from the chat's record, lists the enabled tools and turns off for this chat only", async () => {
    const { user, chat } = show({
      effectiveModel: "qwen-tools:latest",
      supportsTools: true,
      record: { use_tools: true } as WorkspaceChat["record"],
    });
    await user.click(pill("Tools on"));
    const list = await screen.findByRole("list", { name: "Enabled tools" }, patience);
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(["Run code", "read_file (Files)"]);
    const item = screen.getByRole("menuitemcheckbox", { name: "Use tools in this chat" });
    expect(document.activeElement).toBe(item);
    await user.keyboard("{Enter}");
    expect(pill("Tools off")).toBeTruthy();
    expect(document.activeElement).toBe(pill("Tools off"));
    const choice = pageStore.getState().toolsChoice;
    expect(chatUsesTools(choice, chat)).toBe(false);
    expect(chatUsesTools(choice, { ...chat, threadId: "other", record: { use_tools: true } })).toBe(true);
  });

  it("is off for a new chat, and asks for a model before one is chosen", () => {
    show({ effectiveModel: "", supportsTools: false, record: undefined });
    const button = pill("Tools off");
    expect(document.getElementById(button.getAttribute("aria-describedby") ?? "")?.textContent).toBe(
      "Choose a model that can use tools.",
    );
  });
});

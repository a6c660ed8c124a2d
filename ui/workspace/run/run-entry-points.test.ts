import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ThreadRecord } from "../../api/thread-record";
import { createUiStateStore, type UiStateStore } from "../../frame/store/ui-state-store";
import {
  compactCurrentChat,
  retryAnswer,
  runTexts,
  sendPrompt,
  stopRun,
  type RunChatContext,
  type RunEntryDependencies,
} from "./run-entry-points";

const ready: RunChatContext = {
  userId: "ana",
  threadId: "kavri-2025-03-07-14-05-09-123-a1b2c3",
  chatTitle: "",
  ollamaOnline: true,
  hasLocalModels: true,
  lockedModel: "",
  effectiveModel: "qwen3:8b",
  effectiveTemperature: 0.3,
  effectiveReasoningMode: "on",
};

let store: UiStateStore;
let deps: RunEntryDependencies & { [name: string]: unknown };
let stickCalls: number;

beforeEach(() => {
  const entries = new Map<string, string>();
  const storage = {
    getItem: (key: string) => entries.get(key) ?? null,
    setItem: (key: string, value: string) => void entries.set(key, value),
    removeItem: (key: string) => void entries.delete(key),
  } as Storage;
  store = createUiStateStore({ getStorage: () => storage });
  stickCalls = 0;
  deps = {
    store,
    queryClient: { invalidateQueries: vi.fn(async () => {}) },
    startChatRun: vi.fn(async () => ({ run_id: "run-1" })),
    branchChat: vi.fn(async (): Promise<ThreadRecord> => ({
      user_id: "ana",
      thread_id: "branch-1",
      title: "Trip (branch)",
      vude_model: "",
      temperature: null,
      last_mode: "vude",
      updated_at: "",
      last_prompt: "",
      last_run_id: "",
    })),
    compactChat: vi.fn(async () => ({ run_id: "compact-1" })),
    cancelRun: vi.fn(async () => {}),
    turnStickToBottomOn: () => {
      stickCalls += 1;
    },
  };
});

describe("send prompt", () => {
  it.each([
    ["no profile", { userId: "" }, runTexts.noProfileToSend],
    ["Ollama offline, checked before models", { ollamaOnline: false, hasLocalModels: false }, runTexts.ollamaOffline],
    ["no local models", { hasLocalModels: false }, runTexts.noLocalModels],
    ["no model chosen", { effectiveModel: "" }, runTexts.noModel],
  ])("fails with %s", async (_name, change, message) => {
    expect(await sendPrompt("hi", [], { ...ready, ...change }, deps)).toBe(false);
    expect(store.getState()).toMatchObject({ liveError: message, currentStage: "failed" });
    expect(deps.startChatRun).not.toHaveBeenCalled();
  });

  it("sends the trimmed prompt without a title for a generated chat, then begins the run", async () => {
    const attachments = [
      { kind: "file" as const, name: "a.txt", media_type: "text/plain", text_content: "x", byte_size: 1 },
    ];
    expect(await sendPrompt("  hello \n", attachments, ready, deps)).toBe(true);
    expect(deps.startChatRun).toHaveBeenCalledWith({
      prompt: "hello",
      userId: "ana",
      threadId: ready.threadId,
      model: "qwen3:8b",
      temperature: 0.3,
      reasoningMode: "on",
      threadTitle: undefined,
      crossVudeMemory: true,
      autoCompactLongChats: true,
      attachments,
    });
    expect(store.getState()).toMatchObject({
      currentRunId: "run-1",
      currentRunMode: "vude",
      pendingPrompt: "hello",
      isStreaming: true,
    });
    expect(stickCalls).toBe(1);
  });

  it("prefers the locked model and reports the backend's message", async () => {
    deps.startChatRun = vi.fn(async () => Promise.reject(new Error("Model is busy.")));
    await sendPrompt("hi", [], { ...ready, lockedModel: "gemma3:4b", chatTitle: "Trip" }, deps);
    expect(vi.mocked(deps.startChatRun).mock.calls[0][0]).toMatchObject({ model: "gemma3:4b", threadTitle: "Trip" });
    expect(store.getState().liveError).toBe("Model is busy.");
  });
  it.each([true, false])("sends the chat's tools switch (%s) with a prompt and with a retry", async (useTools) => {
    await sendPrompt("hi", [], { ...ready, useTools }, deps);
    await retryAnswer({ branchPoint: 1, prompt: "hi", attachments: [] }, { ...ready, useTools }, deps);
    const sent = vi.mocked(deps.startChatRun).mock.calls.map(([request]) => request.useTools);
    expect(sent).toEqual([useTools, useTools]);
  });
});

describe("retry, compact and stop", () => {
  it("retries in a branch that becomes the current chat", async () => {
    await retryAnswer({ branchPoint: 3, prompt: "again", attachments: [] }, ready, deps);
    expect(deps.branchChat).toHaveBeenCalledWith("ana", ready.threadId, 3);
    expect(vi.mocked(deps.startChatRun).mock.calls[0][0]).toMatchObject({
      threadId: "branch-1",
      model: "qwen3:8b",
      temperature: 0.3,
      threadTitle: "Trip (branch)",
    });
    expect(store.getState()).toMatchObject({
      currentThreadId: "branch-1",
      currentThreadTitle: "Trip (branch)",
      draftThreadModel: "",
      draftThreadTemperature: null,
      activeRunThreadId: "branch-1",
      isStreaming: true,
    });
    expect(deps.queryClient.invalidateQueries).toHaveBeenCalledWith({ queryKey: ["thread-history", "ana"] });
  });

  it("stays on the current chat when the branch's run cannot start", async () => {
    store.getState().setCurrentThreadId("main");
    deps.startChatRun = vi.fn(async () => Promise.reject(new Error("")));
    await retryAnswer({ branchPoint: 1, prompt: "x", attachments: [] }, { ...ready, threadId: "main" }, deps);
    expect(store.getState()).toMatchObject({ currentThreadId: "main", liveError: runTexts.retryFailed });
  });

  it("compacts with an empty prompt in mode compact", async () => {
    await compactCurrentChat(ready, deps);
    expect(store.getState()).toMatchObject({ currentRunId: "compact-1", currentRunMode: "compact", pendingPrompt: "" });
    await compactCurrentChat({ ...ready, userId: "" }, deps);
    expect(store.getState().liveError).toBe(runTexts.noProfileToCompact);
  });

  it("marks a stopped run as stopping and ends it when the stop request fails", async () => {
    await stopRun(deps);
    expect(store.getState().liveError).toBe(runTexts.noRunToStop);
    store.getState().beginRun("run-9", "vude", "p", "ana", "main");
    await stopRun(deps);
    expect(deps.cancelRun).toHaveBeenCalledWith("run-9");
    expect(store.getState()).toMatchObject({ currentStage: "stopping", isStreaming: true });
    deps.cancelRun = vi.fn(async () => Promise.reject(new Error("")));
    await stopRun(deps);
    expect(store.getState()).toMatchObject({ liveError: runTexts.stopFailed, isStreaming: false });
  });
});

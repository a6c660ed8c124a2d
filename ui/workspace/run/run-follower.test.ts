import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { RunEvent } from "../../api/run-event";
import { createUiStateStore, type UiStateStore } from "../../frame/store/ui-state-store";
import type { AnsweredTurn } from "./answered-turn";
import { createRunFollower, type RunFollower } from "./run-follower";

class MemoryStorage implements Storage {
  private entries = new Map<string, string>();
  get length() {
    return this.entries.size;
  }
  clear() {
    this.entries.clear();
  }
  getItem(key: string) {
    return this.entries.get(key) ?? null;
  }
  key(index: number) {
    return [...this.entries.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.entries.delete(key);
  }
  setItem(key: string, value: string) {
    this.entries.set(key, value);
  }
}

interface OpenedStream {
  mode: string;
  runId: string;
  emit: (event: RunEvent) => void;
  fail: (message: string) => void;
  closed: boolean;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((resolveWith, rejectWith) => {
    resolve = resolveWith;
    reject = rejectWith;
  });
  return { promise, resolve, reject };
}

let store: UiStateStore;
let streams: OpenedStream[];
let follower: RunFollower;
let refreshes: { args: string[]; done: ReturnType<typeof deferred<void>> }[];
let readRun: Mock<(runId: string) => Promise<{ status?: string; error?: string }>>;
let cachedRun: Record<string, unknown> | undefined;
let answerAppends: string[];
/** What the fake cache does with an answered turn: take it (and complete at once) or decline it. */
let savedAnswerTaken: boolean;
let savedAnswers: { args: string[]; turn: AnsweredTurn }[];

const token = (text: string): RunEvent => ({ type: "token", payload: { text } });
const thinking = (text: string): RunEvent => ({ type: "thinking_token", payload: { text } });
const latest = () => streams[streams.length - 1];
const state = () => store.getState();

beforeEach(() => {
  vi.useFakeTimers();
  const storage = new MemoryStorage();
  store = createUiStateStore({ getStorage: () => storage });
  streams = [];
  refreshes = [];
  cachedRun = undefined;
  answerAppends = [];
  savedAnswerTaken = false;
  savedAnswers = [];
  readRun = vi.fn<(runId: string) => Promise<{ status?: string; error?: string }>>();
  store.subscribe((next, previous) => {
    if (next.liveAnswer !== previous.liveAnswer && next.liveAnswer.startsWith(previous.liveAnswer)) {
      answerAppends.push(next.liveAnswer.slice(previous.liveAnswer.length));
    }
  });
  follower = createRunFollower({
    store,
    openRunStream(mode, runId, onEvent, onFailure) {
      const stream: OpenedStream = { mode, runId, emit: onEvent, fail: onFailure, closed: false };
      streams.push(stream);
      return () => {
        stream.closed = true;
      };
    },
    readRun: (runId) => readRun(runId),
    refreshChatData(userId, threadId, runId) {
      const done = deferred<void>();
      refreshes.push({ args: [userId, threadId, runId], done });
      return done.promise;
    },
    async showSavedAnswer(userId, threadId, runId, turn, complete) {
      savedAnswers.push({ args: [userId, threadId, runId], turn });
      if (savedAnswerTaken) complete();
      return savedAnswerTaken;
    },
    updateCachedRun(_runId, update) {
      cachedRun = update(cachedRun);
    },
  });
  follower.start();
});

afterEach(() => {
  follower.stop();
  vi.useRealTimers();
});

function begin(runId = "r1", mode: "vude" | "compact" = "vude") {
  state().beginRun(runId, mode, "hello", "ana", "trip");
}

describe("run follower batching", () => {
  it("opens the stream of the begun run with its mode", () => {
    begin("r1", "compact");
    expect(streams.map((stream) => [stream.mode, stream.runId])).toEqual([["compact", "r1"]]);
    state().setStage("queued");
    expect(streams).toHaveLength(1);
  });

  it("appends fifty quick tokens in one change, in order", () => {
    begin();
    for (let index = 0; index < 50; index += 1) {
      latest().emit(token(`${index},`));
      vi.advanceTimersByTime(0.5);
    }
    expect(state().liveAnswer).toBe("");
    vi.advanceTimersByTime(32);
    expect(answerAppends).toHaveLength(1);
    expect(state().liveAnswer).toBe(Array.from({ length: 50 }, (_, index) => `${index},`).join(""));
  });

  it("shows a token that follows a flush at most 32 ms later, thinking at most 48 ms later", () => {
    begin();
    latest().emit(token("a"));
    vi.advanceTimersByTime(32);
    latest().emit(token("b"));
    latest().emit(thinking("t"));
    vi.advanceTimersByTime(31);
    expect(state().liveAnswer).toBe("a");
    vi.advanceTimersByTime(1);
    expect(state().liveAnswer).toBe("ab");
    expect(state().liveThinking).toBe("");
    vi.advanceTimersByTime(16);
    expect(state().liveThinking).toBe("t");
  });

  it("sets stages, running when the event names none", () => {
    begin();
    latest().emit({ type: "stage_changed", payload: { stage: "queued" } });
    expect(state().currentStage).toBe("queued");
    latest().emit({ type: "stage_changed", payload: {} });
    expect(state().currentStage).toBe("running");
  });
});

describe("run follower endings", () => {
  it("flushes at once on completion and, with no history to take the answer, completes only after the refresh", async () => {
    begin();
    latest().emit(token("answer"));
    vi.advanceTimersByTime(5);
    latest().emit({ type: "run_completed", payload: {} });
    expect(state().liveAnswer).toBe("answer");
    expect(latest().closed).toBe(true);
    await vi.waitFor(() => expect(refreshes.map((refresh) => refresh.args)).toEqual([["ana", "trip", "r1"]]));
    expect(state().isStreaming).toBe(true);
    refreshes[0].done.resolve();
    await vi.runAllTimersAsync();
    expect(state()).toMatchObject({ isStreaming: false, currentStage: "completed", liveAnswer: "", liveError: "" });
    expect(answerAppends).toEqual(["answer"]);
  });

  it("refreshes the run's own chat even after the user switched chats", async () => {
    begin();
    state().setCurrentThreadId("elsewhere");
    latest().emit({ type: "run_completed", payload: {} });
    await vi.waitFor(() => expect(refreshes[0].args).toEqual(["ana", "trip", "r1"]));
  });

  it("shows the whole answer as saved at once, then reads the chat again behind it", async () => {
    savedAnswerTaken = true;
    begin();
    latest().emit(token("the "));
    latest().emit(thinking("why"));
    vi.advanceTimersByTime(32);
    latest().emit(token("answer"));
    latest().emit({ type: "run_completed", payload: {} });
    await vi.waitFor(() => expect(state().currentStage).toBe("completed"));
    expect(savedAnswers).toEqual([
      {
        args: ["ana", "trip", "r1"],
        turn: { prompt: "hello", attachments: [], answer: "the answer", thinking: "why" },
      },
    ]);
    expect(state()).toMatchObject({ isStreaming: false, liveAnswer: "", liveError: "" });
    expect(refreshes.map((refresh) => refresh.args)).toEqual([["ana", "trip", "r1"]]);
  });

  const answer = token("answer");
  const folded: RunEvent = { type: "context_compacted", payload: { compacted_message_count: 4 } };
  it.each([
    ["a compaction run", "compact", [answer]],
    ["a run that streamed no answer", "vude", []],
    ["a run that folded older messages", "vude", [folded, answer]],
  ] as const)("waits for the re-read history after %s", async (_case, mode, events) => {
    savedAnswerTaken = true;
    begin("r1", mode);
    events.forEach((event) => latest().emit(event));
    latest().emit({ type: "run_completed", payload: {} });
    await vi.waitFor(() => expect(refreshes).toHaveLength(1));
    expect(savedAnswers).toEqual([]);
    expect(state().isStreaming).toBe(true);
    refreshes[0].done.resolve();
    await vi.waitFor(() => expect(state().currentStage).toBe("completed"));
  });

  it("does not take a partial answer as saved after a dropped stream of a completed run", async () => {
    savedAnswerTaken = true;
    readRun.mockResolvedValue({ status: "completed" });
    begin();
    latest().emit(token("part"));
    latest().fail("Kavri stream disconnected.");
    await vi.waitFor(() => expect(refreshes).toHaveLength(1));
    expect(savedAnswers).toEqual([]);
    refreshes[0].done.resolve();
    await vi.waitFor(() => expect(state().currentStage).toBe("completed"));
  });

  it("fails with the run's error, or the fallback", () => {
    begin();
    latest().emit(thinking("why"));
    latest().emit({ type: "run_failed", payload: { error: "model crashed" } });
    expect(state()).toMatchObject({ liveError: "model crashed", currentStage: "failed", isStreaming: false });
    expect(refreshes).toHaveLength(1);
    begin("r2");
    latest().emit({ type: "run_failed", payload: {} });
    expect(state().liveError).toBe("Kavri run failed.");
  });

  it.each([
    ["completed", undefined, "", "completed"],
    ["failed", "out of memory", "out of memory", "failed"],
    ["failed", "", "Kavri stream disconnected.", "failed"],
    ["running", undefined, "Kavri stream disconnected.", "failed"],
  ])("after a dropped stream reads the run record: %s", async (status, error, message, stage) => {
    readRun.mockResolvedValue({ status, error });
    begin();
    latest().emit(token("part"));
    latest().fail("Kavri stream disconnected.");
    expect(state().liveAnswer).toBe("part");
    expect(readRun).toHaveBeenCalledWith("r1");
    await vi.waitFor(() => expect(refreshes.length > 0 || state().currentStage === "failed").toBe(true));
    refreshes.forEach((refresh) => refresh.done.resolve());
    await vi.waitFor(() => expect(state().currentStage).toBe(stage));
    expect(state().liveError).toBe(message);
  });

  it("fails with the stream's message when the run cannot be read", async () => {
    readRun.mockRejectedValue(new Error("offline"));
    begin();
    latest().fail("Kavri stream disconnected.");
    await vi.waitFor(() => expect(state().liveError).toBe("Kavri stream disconnected."));
  });

  it("stops following when the live run ends elsewhere, dropping buffered text", () => {
    begin();
    latest().emit(token("lost"));
    state().failRun("Kavri could not stop this run.");
    expect(latest().closed).toBe(true);
    vi.advanceTimersByTime(100);
    expect(state().liveAnswer).toBe("");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("starts a replacing run with empty buffers", () => {
    begin("r1");
    latest().emit(token("old"));
    begin("r2");
    expect(streams[0].closed).toBe(true);
    streams[0].emit(token("stale"));
    latest().emit(token("new"));
    vi.advanceTimersByTime(32);
    expect(state().liveAnswer).toBe("new");
  });

  it("stops following when the frame goes away", () => {
    begin();
    follower.stop();
    expect(latest().closed).toBe(true);
    expect(state().isStreaming).toBe(true);
  });
});

describe("compaction notices", () => {
  it.each([[0], [-2], [undefined], ["5"], [Number.NaN]])("ignores a count of %s", (count) => {
    begin();
    latest().emit({ type: "context_compacted", payload: { compacted_message_count: count } });
    expect(state().compactionNotice).toBeNull();
  });

  it("records the notice and updates the cached run", () => {
    cachedRun = { run_id: "r1", compacted_message_count: 9, thread_summary: "old", detected_context_window: 4096 };
    begin();
    latest().emit({
      type: "context_compacted",
      payload: {
        compacted_message_count: 6,
        newly_compacted_message_count: 2.9,
        thread_summary: "",
        detected_context_window: 8192,
        compaction_reason: "auto",
        history_representation_tokens_before_compaction: -4,
      },
    });
    expect(state().compactionNotice).toEqual({
      runId: "r1",
      userId: "ana",
      threadId: "trip",
      compactionReason: "auto",
      compactedMessageCount: 6,
      newlyCompactedMessageCount: 2,
      threadSummary: "",
      detectedContextWindow: 8192,
      historyRepresentationTokensBeforeCompaction: 0,
      historyRepresentationTokensAfterCompaction: 0,
    });
    expect(cachedRun).toMatchObject({
      compacted_message_count: 9,
      thread_summary: "old",
      detected_context_window: 8192,
    });
  });
});

describe("tool calls", () => {
  const requested: RunEvent = {
    type: "tool_call_requested",
    payload: { call_id: "c1", step: 1, step_limit: 8, server_name: "Kavri Vude", tool_name: "run_code" },
  };

  it("follows a run's calls live and saves them on the answer it shows at once", async () => {
    savedAnswerTaken = true;
    begin();
    latest().emit(requested);
    latest().emit({ type: "stage_changed", payload: { stage: "waiting_for_approval" } });
    expect(state().liveToolCalls.map((call) => [call.callId, call.decision])).toEqual([["c1", ""]]);
    latest().emit({ type: "tool_call_decided", payload: { call_id: "c1", decision: "allow_once" } });
    latest().emit({
      type: "tool_call_finished",
      payload: { call_id: "c1", status: "completed", result: "2", result_size: 1, duration_ms: 5 },
    });
    expect(state().liveToolCalls[0]).toMatchObject({ decision: "allow_once", status: "completed", result: "2" });
    latest().emit(token("It is 2."));
    latest().emit({ type: "run_completed", payload: {} });
    await vi.waitFor(() => expect(savedAnswers).toHaveLength(1));
    expect(savedAnswers[0].turn.toolCalls).toMatchObject([{ call_id: "c1", status: "completed", result: "2" }]);
    expect(state()).toMatchObject({ isStreaming: false, liveToolCalls: [] });
  });

  it("starts the next run without the last one's calls", () => {
    begin("r1");
    latest().emit(requested);
    begin("r2");
    expect(state().liveToolCalls).toEqual([]);
  });
});

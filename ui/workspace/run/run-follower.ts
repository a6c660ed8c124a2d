// Follows the one live run: reads its event stream, batches streamed text into
// the store, records compaction notices and ends the live run. It knows
// nothing of React so that it can be driven alone with fake timers.

import type { RunEvent } from "../../api/run-event";
import type { RunMode } from "../../frame/store/ui-state-fields";
import type { UiState } from "../../frame/store/ui-state-store";
import type { AnsweredTurn } from "./answered-turn";
import { compactionNoticeFromEvent, mergeCompactionIntoRun, type CachedRunUpdate } from "./compaction-notice";
import { applyToolCallEvent, toolCallRecordOf } from "./tool-call-events";

export const answerFlushDelayMs = 32;
export const thinkingFlushDelayMs = 48;
export const runFailedFallback = "Kavri run failed.";

/** The store fields and actions that the follower reads and calls. */
export type FollowedStoreState = Pick<
  UiState,
  | "currentRunId"
  | "currentRunMode"
  | "activeRunUserId"
  | "activeRunThreadId"
  | "isStreaming"
  | "pendingPrompt"
  | "pendingAttachments"
  | "liveAnswer"
  | "liveThinking"
  | "appendThinking"
  | "appendToken"
  | "setStage"
  | "completeRun"
  | "failRun"
  | "showCompactionNotice"
  | "liveToolCalls"
  | "setLiveToolCalls"
>;

export interface FollowedStore {
  getState(): FollowedStoreState;
  subscribe(listener: (state: FollowedStoreState, previous: FollowedStoreState) => void): () => void;
}

export interface RunFollowerDependencies {
  store: FollowedStore;
  openRunStream(
    mode: RunMode,
    runId: string,
    onEvent: (event: RunEvent) => void,
    onFailure: (message: string) => void,
  ): () => void;
  readRun(runId: string): Promise<{ status?: string; error?: string }>;
  /** Re-reads the run's chat data; settles once the refreshed answers have arrived. */
  refreshChatData(userId: string, threadId: string, runId: string): Promise<void>;
  /**
   * Puts the run's answered turn into its chat's cached history (and its trace
   * into the cached run list) and calls
   * `complete` in the same step, so the page swaps the live items for the saved
   * answer in one change; settles after `complete`. Resolves false, changing
   * nothing, when no history of that chat has been read yet.
   */
  showSavedAnswer(
    userId: string,
    threadId: string,
    runId: string,
    turn: AnsweredTurn,
    complete: () => void,
  ): Promise<boolean>;
  updateCachedRun(runId: string, update: CachedRunUpdate): void;
}

export interface RunFollower {
  start(): void;
  stop(): void;
}

interface FollowedRun {
  runId: string;
  userId: string;
  threadId: string;
  close: () => void;
  answerBuffer: string;
  thinkingBuffer: string;
  answerTimer: ReturnType<typeof setTimeout> | undefined;
  thinkingTimer: ReturnType<typeof setTimeout> | undefined;
  /** The run folded older messages, so its saved history is more than one more turn. */
  compacted: boolean;
}

function identityChanged(state: FollowedStoreState, previous: FollowedStoreState): boolean {
  return (
    state.currentRunId !== previous.currentRunId ||
    state.currentRunMode !== previous.currentRunMode ||
    state.activeRunUserId !== previous.activeRunUserId ||
    state.activeRunThreadId !== previous.activeRunThreadId ||
    state.isStreaming !== previous.isStreaming
  );
}

function textOf(payload: Record<string, unknown>, field: string): string {
  const value = payload[field];
  return typeof value === "string" ? value : "";
}

export function createRunFollower(deps: RunFollowerDependencies): RunFollower {
  const { store } = deps;
  let followed: FollowedRun | undefined;
  let unsubscribe: (() => void) | undefined;

  function cancelTimers(run: FollowedRun) {
    clearTimeout(run.answerTimer);
    clearTimeout(run.thinkingTimer);
    run.answerTimer = undefined;
    run.thinkingTimer = undefined;
  }

  function flushAnswer(run: FollowedRun) {
    if (!run.answerBuffer) return;
    const text = run.answerBuffer;
    run.answerBuffer = "";
    store.getState().appendToken(text);
  }

  function flushThinking(run: FollowedRun) {
    if (!run.thinkingBuffer) return;
    const text = run.thinkingBuffer;
    run.thinkingBuffer = "";
    store.getState().appendThinking(text);
  }

  /** Ends reading without losing buffered text; the run stays for its finish. */
  function endStream(run: FollowedRun) {
    cancelTimers(run);
    flushAnswer(run);
    flushThinking(run);
    if (followed === run) followed = undefined;
    run.close();
  }

  function stopFollowing() {
    const run = followed;
    if (!run) return;
    followed = undefined;
    cancelTimers(run);
    run.answerBuffer = "";
    run.thinkingBuffer = "";
    run.close();
  }

  function stillLive(runId: string): boolean {
    const state = store.getState();
    return state.currentRunId === runId && state.isStreaming;
  }

  function completeIfLive(run: FollowedRun) {
    // A failed stop request may have ended the run meanwhile; its message stays.
    if (stillLive(run.runId)) store.getState().completeRun();
  }

  /** The prompt and whole answer of a chat run that ended with all its text received. */
  function answeredTurn(run: FollowedRun): AnsweredTurn | undefined {
    const state = store.getState();
    if (!stillLive(run.runId) || state.currentRunMode !== "vude" || run.compacted || state.liveAnswer === "") {
      return undefined;
    }
    const { pendingPrompt, pendingAttachments, liveAnswer, liveThinking, liveToolCalls } = state;
    return {
      prompt: pendingPrompt,
      attachments: pendingAttachments,
      answer: liveAnswer,
      thinking: liveThinking,
      ...(liveToolCalls.length > 0 ? { toolCalls: liveToolCalls.map(toolCallRecordOf) } : {}),
    };
  }

  /**
   * When the whole answer has arrived it shows as saved at once and the chat's
   * data is read again behind it; otherwise the run completes once the re-read
   * data has arrived, and the live answer stays on screen until then.
   */
  async function finishCompleted(run: FollowedRun, wholeAnswerReceived: boolean) {
    const turn = wholeAnswerReceived ? answeredTurn(run) : undefined;
    const { userId, threadId, runId } = run;
    if (turn && (await deps.showSavedAnswer(userId, threadId, runId, turn, () => completeIfLive(run)))) {
      void deps.refreshChatData(userId, threadId, runId);
      return;
    }
    await deps.refreshChatData(userId, threadId, runId);
    completeIfLive(run);
  }

  function failLive(run: FollowedRun, message: string) {
    if (stillLive(run.runId)) store.getState().failRun(message);
  }

  function handleEvent(run: FollowedRun, event: RunEvent) {
    if (followed !== run || !event || typeof event !== "object") return;
    const payload = event.payload && typeof event.payload === "object" ? event.payload : {};
    switch (event.type) {
      case "stage_changed":
        store.getState().setStage(textOf(payload, "stage") || "running");
        return;
      case "token":
        run.answerBuffer += textOf(payload, "text");
        run.answerTimer ??= setTimeout(() => {
          run.answerTimer = undefined;
          flushAnswer(run);
        }, answerFlushDelayMs);
        return;
      case "thinking_token":
        run.thinkingBuffer += textOf(payload, "text");
        run.thinkingTimer ??= setTimeout(() => {
          run.thinkingTimer = undefined;
          flushThinking(run);
        }, thinkingFlushDelayMs);
        return;
      case "context_compacted": {
        const notice = compactionNoticeFromEvent(payload, run);
        if (!notice) return;
        run.compacted = true;
        store.getState().showCompactionNotice(notice);
        deps.updateCachedRun(run.runId, (cached) => mergeCompactionIntoRun(cached, notice));
        return;
      }
      case "run_completed":
        endStream(run);
        void finishCompleted(run, true);
        return;
      case "run_failed": {
        endStream(run);
        void deps.refreshChatData(run.userId, run.threadId, run.runId);
        failLive(run, textOf(payload, "error") || runFailedFallback);
        return;
      }
      default: {
        const state = store.getState();
        const calls = applyToolCallEvent(state.liveToolCalls, event);
        if (calls !== state.liveToolCalls) state.setLiveToolCalls(calls);
        return;
      }
    }
  }

  async function handleStreamFailure(run: FollowedRun, message: string) {
    if (followed !== run) return;
    endStream(run);
    let record: { status?: string; error?: string };
    try {
      record = await deps.readRun(run.runId);
    } catch {
      failLive(run, message);
      return;
    }
    if (record?.status === "completed") {
      await finishCompleted(run, false);
      return;
    }
    if (record?.status === "failed") {
      await deps.refreshChatData(run.userId, run.threadId, run.runId);
      failLive(run, record.error || message);
      return;
    }
    failLive(run, message);
  }

  function follow(state: FollowedStoreState) {
    const { currentRunId, currentRunMode, activeRunUserId, activeRunThreadId } = state;
    if (!currentRunId || !currentRunMode || !activeRunUserId || !activeRunThreadId || !state.isStreaming) {
      stopFollowing();
      return;
    }
    if (followed?.runId === currentRunId) return;
    stopFollowing();
    const run: FollowedRun = {
      runId: currentRunId,
      userId: activeRunUserId,
      threadId: activeRunThreadId,
      close: () => {},
      answerBuffer: "",
      thinkingBuffer: "",
      answerTimer: undefined,
      thinkingTimer: undefined,
      compacted: false,
    };
    followed = run;
    run.close = deps.openRunStream(
      currentRunMode,
      currentRunId,
      (event) => handleEvent(run, event),
      (message) => void handleStreamFailure(run, message),
    );
  }

  return {
    start() {
      if (unsubscribe) return;
      unsubscribe = store.subscribe((state, previous) => {
        if (identityChanged(state, previous)) follow(state);
      });
      follow(store.getState());
    },
    stop() {
      unsubscribe?.();
      unsubscribe = undefined;
      stopFollowing();
    },
  };
}

// The four ways a page starts or stops a run. Each ends in beginRun on
// success and in failRun with one message on any failure.

import type { QueryClient } from "@tanstack/react-query";
import type { AttachmentRecord } from "../../api/attachment-record";
import {
  cancelRun,
  compactChat,
  startChatRun,
  type ReasoningMode,
  type StartChatRunRequest,
} from "../../api/chat-run-writes";
import { branchChat } from "../../api/chat-writes";
import { failureMessage } from "../../api/error-contract";
import { threadHistoryKeys } from "../../api/thread-history";
import { threadKeys } from "../../api/threads";
import type { ThreadRecord } from "../../api/thread-record";
import type { UiState } from "../../frame/store/ui-state-store";
import { titleToSend } from "../../frame/chats/title-rules";
import { branchSelection } from "../../frame/store/branch-selection";

export const runTexts = {
  noProfileToSend: "Choose a profile before starting the first chat.",
  ollamaOffline: "Start Ollama on this machine before starting the first chat.",
  noLocalModels: "Pull a local chat model with Ollama before starting the first chat.",
  noModel: "Select a local Ollama model before starting this chat.",
  sendFailed: "Kavri run failed.",
  noProfileToRetry: "Choose a profile before retrying a response.",
  retryFailed: "Kavri could not retry this response.",
  noProfileToCompact: "Create or select a user in Settings before compacting a chat.",
  compactFailed: "Kavri could not compact this thread.",
  noRunToStop: "No active run to stop.",
  stopFailed: "Kavri could not stop this run.",
} as const;

/** What the entry points read of the current chat (values of the Workspace page). */
export interface RunChatContext {
  userId: string;
  threadId: string;
  chatTitle: string;
  ollamaOnline: boolean;
  hasLocalModels: boolean;
  lockedModel: string;
  effectiveModel: string;
  effectiveTemperature: number | null;
  effectiveReasoningMode: ReasoningMode;
  /** The chat's tools switch, sent with every run so that the chat keeps it. */
  useTools?: boolean;
}

export interface RunEntryDependencies {
  store: { getState(): UiState };
  queryClient: Pick<QueryClient, "invalidateQueries">;
  startChatRun: typeof startChatRun;
  branchChat: typeof branchChat;
  compactChat: typeof compactChat;
  cancelRun: typeof cancelRun;
  turnStickToBottomOn(): void;
}

export const backendRunWrites = { startChatRun, branchChat, compactChat, cancelRun };

class RunCheckFailure extends Error {}

function runOptions(store: { getState(): UiState }) {
  const state = store.getState();
  return { crossVudeMemory: state.crossVudeMemoryEnabled, autoCompactLongChats: state.autoCompactLongChats };
}

/** Returns true when the run began, so that the composer can be cleared. */
export async function sendPrompt(
  text: string,
  attachments: AttachmentRecord[],
  chat: RunChatContext,
  deps: RunEntryDependencies,
): Promise<boolean> {
  const prompt = text.trim();
  try {
    if (!chat.userId) throw new RunCheckFailure(runTexts.noProfileToSend);
    if (!chat.ollamaOnline) throw new RunCheckFailure(runTexts.ollamaOffline);
    if (!chat.hasLocalModels) throw new RunCheckFailure(runTexts.noLocalModels);
    const model = chat.lockedModel || chat.effectiveModel;
    if (!model) throw new RunCheckFailure(runTexts.noModel);
    const request: StartChatRunRequest = {
      prompt,
      userId: chat.userId,
      threadId: chat.threadId,
      model,
      temperature: chat.effectiveTemperature,
      reasoningMode: chat.effectiveReasoningMode,
      threadTitle: titleToSend(chat.chatTitle, chat.threadId),
      ...runOptions(deps.store),
      attachments,
      useTools: chat.useTools,
    };
    const answer = await deps.startChatRun(request);
    deps.turnStickToBottomOn();
    deps.store.getState().beginRun(answer.run_id, "vude", prompt, chat.userId, chat.threadId, attachments);
    return true;
  } catch (failure) {
    deps.store.getState().failRun(failureMessage(failure, runTexts.sendFailed));
    return false;
  }
}

export interface RetryAnchorInput {
  branchPoint: number;
  prompt: string;
  attachments: AttachmentRecord[];
}

export async function retryAnswer(anchor: RetryAnchorInput, chat: RunChatContext, deps: RunEntryDependencies) {
  const { store } = deps;
  if (!chat.userId) {
    store.getState().failRun(runTexts.noProfileToRetry);
    return;
  }
  try {
    const branch: ThreadRecord = await deps.branchChat(chat.userId, chat.threadId, anchor.branchPoint);
    const branchTemperature = branchSelection(branch).draftThreadTemperature;
    const answer = await deps.startChatRun({
      prompt: anchor.prompt,
      userId: chat.userId,
      threadId: branch.thread_id,
      model: branch.vude_model || chat.effectiveModel,
      temperature: branchTemperature ?? chat.effectiveTemperature ?? null,
      reasoningMode: chat.effectiveReasoningMode,
      threadTitle: titleToSend(branch.title, branch.thread_id),
      ...runOptions(store),
      attachments: anchor.attachments,
      useTools: chat.useTools,
    });
    deps.turnStickToBottomOn();
    const state = store.getState();
    state.switchToBranch(branch);
    state.beginRun(answer.run_id, "vude", anchor.prompt, chat.userId, branch.thread_id, anchor.attachments);
    void deps.queryClient.invalidateQueries({ queryKey: threadKeys.ofProfile(chat.userId) });
    void deps.queryClient.invalidateQueries({ queryKey: threadHistoryKeys.ofProfile(chat.userId) });
  } catch (failure) {
    store.getState().failRun(failureMessage(failure, runTexts.retryFailed));
  }
}

export async function compactCurrentChat(chat: RunChatContext, deps: RunEntryDependencies) {
  const { store } = deps;
  if (!chat.userId) {
    store.getState().failRun(runTexts.noProfileToCompact);
    return;
  }
  try {
    const answer = await deps.compactChat(chat.userId, chat.threadId);
    deps.turnStickToBottomOn();
    store.getState().beginRun(answer.run_id, "compact", "", chat.userId, chat.threadId, []);
  } catch (failure) {
    store.getState().failRun(failureMessage(failure, runTexts.compactFailed));
  }
}

export async function stopRun(deps: RunEntryDependencies) {
  const { store } = deps;
  const runId = store.getState().currentRunId;
  if (!runId) {
    store.getState().failRun(runTexts.noRunToStop);
    return;
  }
  try {
    await deps.cancelRun(runId);
    // The terminal event may have ended the run while the request was out.
    const state = store.getState();
    if (state.currentRunId === runId && state.isStreaming) state.setStage("stopping");
  } catch (failure) {
    store.getState().failRun(failureMessage(failure, runTexts.stopFailed));
  }
}

import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useMemo, useRef, useState } from "react";
import type { AttachmentRecord } from "../../api/attachment-record";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { chatUsesTools, useWorkspacePageStore, useWorkspacePageStoreApi } from "../page/workspace-page-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import {
  backendRunWrites,
  compactCurrentChat,
  retryAnswer,
  sendPrompt,
  stopRun,
  type RetryAnchorInput,
  type RunChatContext,
  type RunEntryDependencies,
} from "./run-entry-points";

/** Runs an action at most once at a time and tells whether it is pending. */
function usePendingAction<Args extends unknown[]>(action: (...args: Args) => Promise<unknown>) {
  const [pending, setPending] = useState(false);
  const running = useRef(false);
  const latest = useRef(action);
  latest.current = action;
  const run = useCallback(async (...args: Args) => {
    if (running.current) return;
    running.current = true;
    setPending(true);
    try {
      await latest.current(...args);
    } finally {
      running.current = false;
      setPending(false);
    }
  }, []);
  return [run, pending] as const;
}

export function runChatContext(chat: WorkspaceChat): RunChatContext {
  return {
    userId: chat.userId,
    threadId: chat.threadId,
    chatTitle: chat.title,
    ollamaOnline: chat.catalogue?.ollama_online === true,
    hasLocalModels: chat.catalogue?.has_local_models === true,
    lockedModel: chat.lockedModel,
    effectiveModel: chat.effectiveModel,
    effectiveTemperature: chat.effectiveTemperature,
    effectiveReasoningMode: chat.effectiveReasoningMode,
  };
}

export interface RunEntryPoints {
  send: (text: string, attachments: AttachmentRecord[]) => Promise<void>;
  sendPending: boolean;
  retry: (anchor: RetryAnchorInput) => Promise<void>;
  retryPending: boolean;
  compact: () => Promise<void>;
  compactPending: boolean;
  stop: () => Promise<void>;
  stopPending: boolean;
}

export function useRunEntryPoints(chat: WorkspaceChat): RunEntryPoints {
  const queryClient = useQueryClient();
  const pageStore = useWorkspacePageStoreApi();
  const deps: RunEntryDependencies = useMemo(
    () => ({
      store: useUiStateStore,
      queryClient,
      ...backendRunWrites,
      turnStickToBottomOn: () => pageStore.getState().setStickToBottom(true),
    }),
    [queryClient, pageStore],
  );
  const toolsChoice = useWorkspacePageStore((state) => state.toolsChoice);
  const context = { ...runChatContext(chat), useTools: chatUsesTools(toolsChoice, chat) };

  const [send, sendPending] = usePendingAction(async (text: string, attachments: AttachmentRecord[]) => {
    if (await sendPrompt(text, attachments, context, deps)) pageStore.getState().clearComposer();
  });
  const [retry, retryPending] = usePendingAction((anchor: RetryAnchorInput) => retryAnswer(anchor, context, deps));
  const [compact, compactPending] = usePendingAction(() => compactCurrentChat(context, deps));
  const [stop, stopPending] = usePendingAction(() => stopRun(deps));
  return { send, sendPending, retry, retryPending, compact, compactPending, stop, stopPending };
}

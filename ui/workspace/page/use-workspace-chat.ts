// Everything the Workspace page knows about the current chat: its cached
// reads, the derived model/temperature/reasoning values and the status texts.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo } from "react";
import { modelsQuery, type ModelCatalogue } from "../../api/models";
import { profilesQuery } from "../../api/profiles";
import { runQuery } from "../../api/run";
import { startupFailureDetail, statusQuery, upgradePercent } from "../../api/status";
import { threadContextQuery, type ContextRecord } from "../../api/thread-context";
import { threadHistoryQuery } from "../../api/thread-history";
import { threadRunsQuery } from "../../api/thread-runs";
import { threadsQuery } from "../../api/threads";
import type { MessageRecord } from "../../api/message-record";
import type { RunRecord } from "../../api/run-record";
import type { ThreadRecord } from "../../api/thread-record";
import { useBackendPhase } from "../../frame/status/use-backend-phase";
import { workspaceStatus, type WorkspaceStatus } from "../../frame/status/workspace-status";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import {
  currentChatRecord,
  currentChatTitle,
  deriveChatSettings,
  isLiveRunActiveInChat,
  shownRunId as shownRunIdOf,
  type ChatSettings,
} from "../identity/current-chat";
import { uniqueChatList } from "../../frame/chats/chat-records";
import { chatTitle } from "../../frame/chats/title-rules";

const chatFreshMs = 2_000;
const emptyHistory: MessageRecord[] = [];
const emptyRuns: RunRecord[] = [];

export interface WorkspaceChat extends ChatSettings {
  userId: string;
  threadId: string;
  online: boolean;
  profileLocked: boolean;
  chatList: ThreadRecord[];
  record: ThreadRecord | undefined;
  title: string;
  liveRunActiveHere: boolean;
  shownRunId: string;
  shownRun: RunRecord | undefined;
  history: MessageRecord[];
  context: ContextRecord | undefined;
  contextArrived: boolean;
  runs: RunRecord[];
  ollamaUrl: string | undefined;
  catalogue: ModelCatalogue | undefined;
  status: WorkspaceStatus;
}

export function useWorkspaceChat(): WorkspaceChat {
  const phase = useBackendPhase();
  const online = phase === "online";
  const userId = useUiStateStore((state) => state.currentUserId);
  const threadId = useUiStateStore((state) => state.currentThreadId);
  const currentThreadTitle = useUiStateStore((state) => state.currentThreadTitle);
  const draftThreadModel = useUiStateStore((state) => state.draftThreadModel);
  const draftThreadTemperature = useUiStateStore((state) => state.draftThreadTemperature);
  const reasoningMode = useUiStateStore((state) => state.reasoningMode);
  const currentRunId = useUiStateStore((state) => state.currentRunId);
  const isStreaming = useUiStateStore((state) => state.isStreaming);
  const activeRunUserId = useUiStateStore((state) => state.activeRunUserId);
  const activeRunThreadId = useUiStateStore((state) => state.activeRunThreadId);

  const status = useQuery({ ...statusQuery(), staleTime: 5_000 });
  const catalogue = useQuery({ ...modelsQuery(), staleTime: 10_000, enabled: online });
  const profiles = useQuery({
    ...profilesQuery(),
    staleTime: 5_000,
    retry: 1,
    refetchOnWindowFocus: false,
    enabled: online,
  });
  const profileLocked = useMemo(() => {
    const first = (profiles.data ?? []).find((profile) => profile?.user_id === userId);
    return userId !== "" && first?.locked === true;
  }, [profiles.data, userId]);

  const chatReadable = online && userId !== "" && !profileLocked;
  const threads = useQuery({ ...threadsQuery(userId), staleTime: chatFreshMs, enabled: chatReadable });
  const history = useQuery({
    ...threadHistoryQuery(userId, threadId),
    staleTime: chatFreshMs,
    enabled: chatReadable && threadId !== "",
  });
  const context = useQuery({
    ...threadContextQuery(userId, threadId),
    staleTime: chatFreshMs,
    enabled: chatReadable && threadId !== "",
  });
  const runs = useQuery({
    ...threadRunsQuery(userId, threadId),
    staleTime: chatFreshMs,
    enabled: userId !== "" && threadId !== "",
  });

  const selection = {
    currentUserId: userId,
    currentThreadId: threadId,
    currentThreadTitle,
    draftThreadModel,
    draftThreadTemperature,
  };
  const live = { currentRunId, isStreaming, activeRunUserId, activeRunThreadId };
  const chatList = useMemo(() => uniqueChatList(threads.data), [threads.data]);
  const record = currentChatRecord(chatList, selection);
  const title = currentChatTitle(record, selection);
  const shownRunId = shownRunIdOf(record, live, selection);
  const shownRun = useQuery({ ...runQuery(shownRunId), staleTime: chatFreshMs, enabled: shownRunId !== "" });
  const historyMessages = Array.isArray(history.data) ? history.data : emptyHistory;
  const shownRunRecord = shownRunId !== "" ? shownRun.data : undefined;

  const settings = deriveChatSettings({
    record,
    shownRun: shownRunRecord,
    historyLength: historyMessages.length,
    catalogue: catalogue.data,
    status: status.data,
    draftThreadModel,
    draftThreadTemperature,
    reasoningMode,
  });

  const statusTexts = workspaceStatus({
    phase,
    currentUserId: userId,
    profileLocked,
    catalogueLoaded: catalogue.data !== undefined,
    ollamaOnline: catalogue.data?.ollama_online === true,
    hasLocalModels: catalogue.data?.has_local_models === true,
    selectedModel: settings.effectiveModel,
    supportsImages: settings.supportsImages,
    chatHasHistory: settings.chatHasHistory,
    upgradePercent: upgradePercent(status.data),
    startupDetail: startupFailureDetail(status.data),
  });

  useKeepStoreInStep(chatList, record);

  return {
    ...settings,
    userId,
    threadId,
    online,
    profileLocked,
    chatList,
    record,
    title,
    liveRunActiveHere: isLiveRunActiveInChat(live, userId, threadId),
    shownRunId,
    shownRun: shownRunRecord,
    history: historyMessages,
    context: context.data,
    contextArrived: context.data !== undefined,
    runs: Array.isArray(runs.data) ? runs.data : emptyRuns,
    ollamaUrl: status.data?.ollama_url,
    catalogue: catalogue.data,
    status: statusTexts,
  };
}

function useKeepStoreInStep(chatList: ThreadRecord[], record: ThreadRecord | undefined) {
  const threadId = useUiStateStore((state) => state.currentThreadId);
  const storedTitle = useUiStateStore((state) => state.currentThreadTitle);
  const firstThreadId = chatList[0]?.thread_id;
  const recordTitle = record ? chatTitle(record.title, record.thread_id) : "";

  useEffect(() => {
    if (threadId === "" && firstThreadId) useUiStateStore.getState().setCurrentThreadId(firstThreadId);
  }, [threadId, firstThreadId]);

  useEffect(() => {
    if (recordTitle !== "" && recordTitle !== storedTitle)
      useUiStateStore.getState().setCurrentThreadTitle(recordTitle);
  }, [recordTitle, storedTitle]);
}

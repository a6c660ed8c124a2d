// The fields of the UI state store, their defaults and the records they hold.

import type { AttachmentRecord } from "../../api/attachment-record";

/** Where the conversation view should jump after a search pick. */
export interface SearchJumpTarget {
  userId: string;
  threadId: string;
  historyIndex: number | null;
  historyIndices?: number[];
  activePosition?: number;
  query: string;
}

/** Set when the followed run folded older turns of the chat into its summary. */
export interface CompactionNotice {
  runId: string;
  userId: string;
  threadId: string;
  compactionReason: string;
  compactedMessageCount: number;
  newlyCompactedMessageCount: number;
  threadSummary: string;
  detectedContextWindow: number;
  historyRepresentationTokensBeforeCompaction: number;
  historyRepresentationTokensAfterCompaction: number;
}

/**
 * A tool call as the timeline shows it, live from the run's events or read
 * back from a saved answer. Empty `decision` and `status` mean the call waits
 * for the person; a decision without a status means it is allowed and runs.
 */
export interface ToolCallView {
  callId: string;
  /** 0 when unknown; `stepLimit` is known only while the run is live. */
  step: number;
  stepLimit: number;
  serverId: string;
  serverName: string;
  toolName: string;
  toolTitle: string;
  arguments: unknown;
  decision: string;
  automatic: boolean;
  started: boolean;
  progress: { progress: number; total?: number; message: string } | null;
  status: string;
  isError: boolean;
  result: string;
  resultSize: number;
  durationMs: number;
}

export type RunMode = "vude" | "compact";

export interface UiStateFields {
  theme: string;
  currentUserId: string;
  currentThreadId: string;
  currentThreadTitle: string;
  draftThreadModel: string;
  draftThreadTemperature: number | null;
  reasoningMode: string;
  crossVudeMemoryEnabled: boolean;
  autoCompactLongChats: boolean;
  crtScanlines: boolean;
  navCollapsed: boolean;
  navWidth: number;
  settingsSidebarCollapsed: boolean;
  currentRunId: string | null;
  currentRunMode: RunMode | null;
  activeRunUserId: string | null;
  activeRunThreadId: string | null;
  currentStage: string;
  pendingPrompt: string;
  /** The files sent with the live run's prompt. */
  pendingAttachments: AttachmentRecord[];
  liveThinking: string;
  liveAnswer: string;
  liveError: string;
  compactionNotice: CompactionNotice | null;
  /** The followed run's tool calls, in the order it asked for them. */
  liveToolCalls: ToolCallView[];
  searchJumpTarget: SearchJumpTarget | null;
  recentSearchQueries: string[];
  backendStartupStartedAt: number;
  isStreaming: boolean;
  firstRunDismissed: boolean;
}

export function defaultUiStateFields(now: number): UiStateFields {
  return {
    theme: "dark",
    currentUserId: "",
    currentThreadId: "main",
    currentThreadTitle: "Main",
    draftThreadModel: "",
    draftThreadTemperature: null,
    reasoningMode: "on",
    crossVudeMemoryEnabled: true,
    autoCompactLongChats: true,
    crtScanlines: true,
    navCollapsed: false,
    navWidth: 200,
    settingsSidebarCollapsed: false,
    currentRunId: null,
    currentRunMode: null,
    activeRunUserId: null,
    activeRunThreadId: null,
    currentStage: "idle",
    pendingPrompt: "",
    pendingAttachments: [],
    liveThinking: "",
    liveAnswer: "",
    liveError: "",
    compactionNotice: null,
    liveToolCalls: [],
    searchJumpTarget: null,
    recentSearchQueries: [],
    backendStartupStartedAt: now,
    isStreaming: false,
    firstRunDismissed: false,
  };
}

/** The fields that survive a restart, in the order the stored record writes them. */
export const storedFieldNames = [
  "theme",
  "currentUserId",
  "currentThreadId",
  "currentThreadTitle",
  "draftThreadModel",
  "draftThreadTemperature",
  "reasoningMode",
  "crossVudeMemoryEnabled",
  "autoCompactLongChats",
  "navCollapsed",
  "navWidth",
  "settingsSidebarCollapsed",
  "recentSearchQueries",
  "firstRunDismissed",
] as const satisfies readonly (keyof UiStateFields)[];

export type StoredFieldName = (typeof storedFieldNames)[number];
export type StoredUiState = Pick<UiStateFields, StoredFieldName>;

export function pickStoredFields(fields: UiStateFields): StoredUiState {
  const stored: Partial<Record<StoredFieldName, unknown>> = {};
  for (const name of storedFieldNames) stored[name] = fields[name];
  return stored as StoredUiState;
}

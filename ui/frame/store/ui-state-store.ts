import { create } from "zustand";
import type { AttachmentRecord } from "../../api/attachment-record";
import type { ThreadRecord } from "../../api/thread-record";
import { branchSelection } from "./branch-selection";
import { persist } from "zustand/middleware";
import {
  defaultUiStateFields,
  pickStoredFields,
  type CompactionNotice,
  type RunMode,
  type SearchJumpTarget,
  type StoredUiState,
  type ToolCallView,
  type UiStateFields,
} from "./ui-state-fields";
import { currentStoredVersion, isPlainObject, migrateStoredUiState } from "./ui-state-migration";
import { createUiStateStorage } from "./ui-state-storage";
import { withRecentSearchQuery } from "./recent-search-queries";
import { steppedSearchJumpTarget } from "./search-jump-stepping";

export const uiStateStorageKey = "kavri-ui-state";

export interface UiStateActions {
  setFirstRunDismissed: (dismissed: boolean) => void;
  setTheme: (theme: string) => void;
  setCurrentUserId: (userId: string) => void;
  setCurrentThreadId: (threadId: string) => void;
  setCurrentThreadTitle: (title: string) => void;
  setDraftThreadModel: (model: string) => void;
  setDraftThreadTemperature: (temperature: number | null) => void;
  /** Opens a branch just made of the current chat, with its model and temperature as the drafts. */
  switchToBranch: (branch: ThreadRecord) => void;
  setReasoningMode: (mode: string) => void;
  setCrossVudeMemoryEnabled: (enabled: boolean) => void;
  setAutoCompactLongChats: (enabled: boolean) => void;
  setCrtScanlines: (enabled: boolean) => void;
  toggleNavCollapsed: () => void;
  setNavWidth: (width: number) => void;
  toggleSettingsSidebarCollapsed: () => void;
  beginRun: (
    runId: string,
    mode: RunMode,
    prompt: string,
    userId: string,
    threadId: string,
    attachments?: AttachmentRecord[],
  ) => void;
  appendThinking: (text: string) => void;
  appendToken: (text: string) => void;
  setStage: (stage: string) => void;
  completeRun: () => void;
  failRun: (message: string) => void;
  showCompactionNotice: (notice: CompactionNotice) => void;
  clearCompactionNotice: () => void;
  setLiveToolCalls: (calls: ToolCallView[]) => void;
  setSearchJumpTarget: (target: SearchJumpTarget | null) => void;
  stepSearchJumpTarget: (step: number) => void;
  clearSearchJumpTarget: () => void;
  addRecentSearchQuery: (text: string) => void;
  markBackendBooting: () => void;
}

export type UiState = UiStateFields & UiStateActions;

export interface UiStateStoreOptions {
  /** Where the record lives; the page's local storage unless a test says otherwise. */
  getStorage?: () => Storage | null | undefined;
  now?: () => number;
}

const endedRunFields = {
  currentRunId: null,
  currentRunMode: null,
  activeRunUserId: null,
  activeRunThreadId: null,
  isStreaming: false,
  pendingPrompt: "",
  pendingAttachments: [],
  liveThinking: "",
  liveAnswer: "",
  liveError: "",
  compactionNotice: null,
  liveToolCalls: [],
} satisfies Partial<UiStateFields>;

export function createUiStateStore(options: UiStateStoreOptions = {}) {
  const now = options.now ?? (() => Date.now());
  const getStorage = options.getStorage ?? (() => window.localStorage);

  return create<UiState>()(
    persist(
      (set, get) => ({
        ...defaultUiStateFields(now()),
        setFirstRunDismissed: (firstRunDismissed) => set({ firstRunDismissed }),
        setTheme: (theme) => set({ theme }),
        setCurrentUserId: (currentUserId) => set({ currentUserId }),
        setCurrentThreadId: (currentThreadId) => set({ currentThreadId }),
        setCurrentThreadTitle: (currentThreadTitle) => set({ currentThreadTitle }),
        setDraftThreadModel: (draftThreadModel) => set({ draftThreadModel }),
        setDraftThreadTemperature: (draftThreadTemperature) => set({ draftThreadTemperature }),
        switchToBranch: (branch) => set(branchSelection(branch)),
        setReasoningMode: (reasoningMode) => set({ reasoningMode }),
        setCrossVudeMemoryEnabled: (crossVudeMemoryEnabled) => set({ crossVudeMemoryEnabled }),
        setAutoCompactLongChats: (autoCompactLongChats) => set({ autoCompactLongChats }),
        setCrtScanlines: (crtScanlines) => set({ crtScanlines }),
        toggleNavCollapsed: () => set({ navCollapsed: !get().navCollapsed }),
        setNavWidth: (navWidth) => set({ navWidth }),
        toggleSettingsSidebarCollapsed: () => set({ settingsSidebarCollapsed: !get().settingsSidebarCollapsed }),
        beginRun: (runId, mode, prompt, userId, threadId, attachments = []) =>
          set({
            currentRunId: runId,
            currentRunMode: mode,
            pendingPrompt: prompt,
            activeRunUserId: userId,
            activeRunThreadId: threadId,
            pendingAttachments: attachments,
            currentStage: "starting",
            liveThinking: "",
            liveAnswer: "",
            liveError: "",
            compactionNotice: null,
            liveToolCalls: [],
            isStreaming: true,
          }),
        appendThinking: (text) => set({ liveThinking: get().liveThinking + text }),
        appendToken: (text) => set({ liveAnswer: get().liveAnswer + text }),
        setStage: (currentStage) => set({ currentStage }),
        completeRun: () => set({ ...endedRunFields, currentStage: "completed" }),
        failRun: (message) => set({ ...endedRunFields, liveError: message, currentStage: "failed" }),
        showCompactionNotice: (compactionNotice) => set({ compactionNotice }),
        clearCompactionNotice: () => set({ compactionNotice: null }),
        setLiveToolCalls: (liveToolCalls) => set({ liveToolCalls }),
        setSearchJumpTarget: (searchJumpTarget) => set({ searchJumpTarget }),
        stepSearchJumpTarget: (step) => {
          const stepped = steppedSearchJumpTarget(get().searchJumpTarget, step);
          // Every action writes the record, also one that changes nothing.
          set(stepped ? { searchJumpTarget: stepped } : {});
        },
        clearSearchJumpTarget: () => set({ searchJumpTarget: null }),
        addRecentSearchQuery: (text) => {
          const queries = withRecentSearchQuery(get().recentSearchQueries, text);
          set(queries ? { recentSearchQueries: queries } : {});
        },
        markBackendBooting: () => set({ backendStartupStartedAt: now() }),
      }),
      {
        name: uiStateStorageKey,
        version: currentStoredVersion,
        storage: createUiStateStorage<StoredUiState>(getStorage),
        partialize: (state) => pickStoredFields(state),
        migrate: (storedState, storedVersion) => migrateStoredUiState(storedState, storedVersion) as StoredUiState,
        merge: (storedState, currentState) => layOver(currentState, storedState),
      },
    ),
  );
}

// A shallow merge: stored members replace the defaults of the same name, also
// members no longer written. Actions are never replaced by stored text.
function layOver(currentState: UiState, storedState: unknown): UiState {
  if (!isPlainObject(storedState)) return currentState;
  const merged: Record<string, unknown> = { ...currentState };
  for (const [name, value] of Object.entries(storedState)) {
    if (typeof merged[name] === "function") continue;
    merged[name] = value;
  }
  return merged as unknown as UiState;
}

export type UiStateStore = ReturnType<typeof createUiStateStore>;

/** The page's one store: read single fields, e.g. `useUiStateStore((state) => state.theme)`. */
export const useUiStateStore: UiStateStore = createUiStateStore();

// The current chat's record and the values derived from it: which model,
// temperature and reasoning mode the next run uses and whether they are locked.

import type { ReasoningMode } from "../../api/chat-run-writes";
import type { ModelCatalogue, ModelDetail } from "../../api/models";
import type { RunRecord } from "../../api/run-record";
import type { StatusRecord } from "../../api/status";
import type { ThreadRecord } from "../../api/thread-record";
import { provisionalThreadRecord, type ChatSelection } from "../../frame/chats/chat-records";
import { chatTitle } from "../../frame/chats/title-rules";
import { defaultTemperature, temperatureOfRecord, type Temperature } from "../../frame/chats/temperature";

export type ThreadLike = ThreadRecord;

// Readers guard every field, so the records' fields are all optional here.
export type RunLike = Partial<Pick<RunRecord, "run_id" | "vude_model" | "temperature">>;

export type ModelDetailLike = Pick<ModelDetail, "name"> &
  Partial<Pick<ModelDetail, "supports_images" | "supports_reasoning" | "reasoning_mode_strategy" | "supports_tools">>;

export type CatalogueLike = Partial<
  Pick<ModelCatalogue, "models" | "ollama_online" | "has_local_models" | "default_temperature">
> & { model_details?: ModelDetailLike[] };

export type StatusLike = Pick<StatusRecord, "default_vude_temperature" | "vude_temperature">;

export interface ReasoningOption {
  label: string;
  value: string;
}

export interface LiveRunIdentity {
  currentRunId: string | null;
  isStreaming: boolean;
  activeRunUserId: string | null;
  activeRunThreadId: string | null;
}

export function isLiveRunActiveInChat(live: LiveRunIdentity, userId: string, threadId: string): boolean {
  return (
    Boolean(live.currentRunId) &&
    live.isStreaming &&
    live.activeRunUserId === userId &&
    live.activeRunThreadId === threadId
  );
}

export function currentChatRecord(
  chatList: readonly ThreadLike[],
  selection: ChatSelection,
  now: Date = new Date(),
): ThreadLike | undefined {
  const found = chatList.find((thread) => thread.thread_id === selection.currentThreadId);
  if (found) return found;
  if (!selection.currentThreadId) return chatList[0];
  return provisionalThreadRecord(selection, now);
}

export function currentChatTitle(record: ThreadLike | undefined, selection: ChatSelection): string {
  return (
    chatTitle(record?.title, selection.currentThreadId) ||
    chatTitle(selection.currentThreadTitle, selection.currentThreadId)
  );
}

export function shownRunId(record: ThreadLike | undefined, live: LiveRunIdentity, selection: ChatSelection): string {
  if (isLiveRunActiveInChat(live, selection.currentUserId, selection.currentThreadId)) return live.currentRunId ?? "";
  return record?.last_run_id || "";
}

export interface ChatSettingsInputs {
  record: ThreadLike | undefined;
  shownRun: RunLike | undefined;
  historyLength: number;
  catalogue: CatalogueLike | undefined;
  status: StatusLike | undefined;
  draftThreadModel: string;
  draftThreadTemperature: number | null;
  reasoningMode: string;
}

export interface ChatSettings {
  chatHasHistory: boolean;
  installedModels: string[];
  lockedModel: string;
  effectiveModel: string;
  modelDetail: ModelDetailLike | undefined;
  supportsImages: boolean;
  /** The model's capabilities include "tools"; otherwise a run offers it none. */
  supportsTools: boolean;
  reasoningStrategy: string;
  lockedTemperature: Temperature | undefined;
  effectiveTemperature: Temperature;
  effectiveReasoningMode: ReasoningMode;
  reasoningOptions: ReasoningOption[];
  /** What the reasoning menu tells about the model's trace; empty when nothing needs telling. */
  reasoningNote: string;
  reasoningSelectorShown: boolean;
}

export function fittedReasoningMode(stored: string, strategy: string): ReasoningMode {
  if (strategy === "levels") return stored === "low" || stored === "medium" || stored === "high" ? stored : "medium";
  if (strategy === "boolean") return stored === "off" ? "off" : "on";
  return "off";
}

export function reasoningOptionsFor(strategy: string): ReasoningOption[] {
  if (strategy === "levels") {
    return [
      { label: "Low", value: "low" },
      { label: "Medium", value: "medium" },
      { label: "High", value: "high" },
    ];
  }
  if (strategy === "boolean") {
    return [
      { label: "Off", value: "off" },
      { label: "On", value: "on" },
    ];
  }
  return [];
}

/**
 * A model with levels reasons whatever it is asked: its trace cannot be
 * switched off, and the backend never pretends to, so the menu says so.
 */
export function reasoningNoteFor(strategy: string): string {
  return strategy === "levels"
    ? "The reasoning trace stays on for this model; the level sets how much it reasons."
    : "";
}

export function deriveChatSettings(inputs: ChatSettingsInputs): ChatSettings {
  const { record, shownRun, catalogue } = inputs;
  const chatHasHistory = inputs.historyLength > 0 || Boolean(record?.last_run_id) || Boolean(shownRun?.run_id);
  const installedModels = (catalogue?.models ?? []).filter((name) => typeof name === "string" && name !== "");
  const lockedModel = chatHasHistory ? shownRun?.vude_model || record?.vude_model || "" : "";
  const effectiveModel =
    lockedModel || (installedModels.includes(inputs.draftThreadModel) ? inputs.draftThreadModel : "");
  const modelDetail = catalogue?.model_details?.find((detail) => detail?.name === effectiveModel);
  const reasoningStrategy = modelDetail?.reasoning_mode_strategy || "none";

  let lockedTemperature: Temperature | undefined;
  if (chatHasHistory) {
    const fromRun = temperatureOfRecord(shownRun);
    const fromRecord = temperatureOfRecord(record);
    lockedTemperature =
      fromRun !== undefined
        ? fromRun
        : fromRecord !== undefined
          ? fromRecord
          : defaultTemperature(catalogue, inputs.status);
  }

  return {
    chatHasHistory,
    installedModels,
    lockedModel,
    effectiveModel,
    modelDetail,
    supportsImages: modelDetail?.supports_images === true,
    supportsTools: modelDetail?.supports_tools === true,
    reasoningStrategy,
    lockedTemperature,
    effectiveTemperature: chatHasHistory ? (lockedTemperature ?? null) : inputs.draftThreadTemperature,
    effectiveReasoningMode: fittedReasoningMode(inputs.reasoningMode, reasoningStrategy),
    reasoningOptions: reasoningOptionsFor(reasoningStrategy),
    reasoningNote: reasoningNoteFor(reasoningStrategy),
    reasoningSelectorShown: modelDetail?.supports_reasoning === true && reasoningStrategy !== "none",
  };
}

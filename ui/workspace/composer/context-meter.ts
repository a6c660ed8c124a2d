// How much of the chat's context remains before the backend compacts it.

import type { AttachmentRecord } from "../../api/attachment-record";
import type { MessageRecord } from "../../api/message-record";
import type { ContextRecord } from "../../api/thread-context";

export type MeterTone = "ok" | "warning" | "critical";

/** Only an attachment's text counts towards the context. */
type AttachmentText = Pick<AttachmentRecord, "text_content">;

export type HistoryMessageText = Pick<MessageRecord, "content" | "thread_summary"> & {
  attachments?: readonly AttachmentText[];
};

export interface ContextMeterInputs {
  context: ContextRecord | undefined;
  /** The compaction notice's window, only when the notice names this chat. */
  noticeContextWindow: number | undefined;
  shownRunContextWindow: unknown;
  history: readonly HistoryMessageText[];
  liveRunActiveInChat: boolean;
  pendingPrompt: string;
  liveAnswer: string;
  pendingAttachments: readonly AttachmentText[];
  promptText: string;
}

export interface ContextMeterReading {
  contextWindow: number;
  windowDetected: boolean;
  budget: number;
  tokensUsed: number;
  remaining: number;
  percentage: number;
  tone: MeterTone;
}

const defaultRatio = 0.72;
const defaultContextWindow = 8192;
const minimumBudget = 1024;

function finiteNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function textLength(text: string | null | undefined): number {
  return typeof text === "string" ? text.length : 0;
}

function attachmentsLength(attachments: readonly AttachmentText[] | undefined): number {
  return (attachments ?? []).reduce((sum, attachment) => sum + textLength(attachment?.text_content), 0);
}

export function historyCharacters(history: readonly HistoryMessageText[]): number {
  return history.reduce(
    (sum, message) =>
      sum + textLength(message.content) + textLength(message.thread_summary) + attachmentsLength(message.attachments),
    0,
  );
}

export function readContextMeter(inputs: ContextMeterInputs): ContextMeterReading {
  const context = inputs.context;
  const ratioValue = finiteNumber(context?.auto_compact_ratio);
  const ratio = ratioValue !== undefined && ratioValue !== 0 ? ratioValue : defaultRatio;

  const windowCandidates = [context?.context_window, inputs.noticeContextWindow, inputs.shownRunContextWindow];
  const detectedWindow = windowCandidates.map(finiteNumber).find((value) => value !== undefined && value !== 0) ?? 0;
  const windowDetected = detectedWindow > 0;
  const contextWindow = windowDetected ? detectedWindow : defaultContextWindow;

  const threshold = finiteNumber(context?.auto_compact_threshold);
  const budget =
    threshold !== undefined && threshold > 0 ? threshold : Math.max(minimumBudget, Math.round(contextWindow * ratio));

  const representation = finiteNumber(context?.representation_tokens);
  const historyTokens =
    representation !== undefined && representation >= 0
      ? representation
      : Math.ceil(historyCharacters(inputs.history) / 4);

  let pendingCharacters = inputs.promptText.length;
  if (inputs.liveRunActiveInChat) {
    pendingCharacters +=
      inputs.pendingPrompt.length + inputs.liveAnswer.length + attachmentsLength(inputs.pendingAttachments);
  }
  const tokensUsed = historyTokens + Math.ceil(pendingCharacters / 4);
  const remaining = Math.min(1, Math.max(0, 1 - tokensUsed / budget));
  const tone: MeterTone = remaining <= 0.1 ? "critical" : remaining <= 0.25 ? "warning" : "ok";

  return {
    contextWindow,
    windowDetected,
    budget,
    tokensUsed,
    remaining,
    percentage: Math.round(remaining * 100),
    tone,
  };
}

/**
 * The name a screen reader speaks and voice control matches: the visible label
 * first, so a person who reads "87% of context ..." can say what they see.
 */
export function contextMeterAccessibleName(label: string): string {
  return `${label}. Click to compact now.`;
}

export function contextMeterLabel(reading: ContextMeterReading, compacting: boolean): string {
  return compacting ? "Compacting..." : `${reading.percentage}% of context remaining until auto-compact`;
}

export function contextMeterTooltip(
  reading: ContextMeterReading,
  contextRecordArrived: boolean,
  locale?: string | string[],
): string {
  const format = (value: number) => value.toLocaleString(locale);
  if (!reading.windowDetected) {
    return `~${format(reading.tokensUsed)} tokens estimated. Exact model window unknown until the first run. Click to compact now.`;
  }
  const estimated = contextRecordArrived ? "" : ", estimated";
  return `~${format(reading.tokensUsed)} of ~${format(reading.budget)} tokens used (model window ${format(reading.contextWindow)}${estimated}). Click to compact now.`;
}

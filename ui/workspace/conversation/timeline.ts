// The conversation as a list of items: saved history (an answer that used
// tools preceded by its calls), then the live run's prompt, compaction marker,
// tool calls and answer while that run is active here.

import type { AttachmentRecord } from "../../api/attachment-record";
import type { MessageRecord } from "../../api/message-record";
import type { CompactionNotice, ToolCallView } from "../../frame/store/ui-state-fields";
import { toolCallViewOf } from "./tool-call-view";

export interface TimelineItem {
  /** Stable identity for rendering: history index or the live item's name. */
  key: string;
  role: string;
  content: string;
  attachments: AttachmentRecord[];
  historyIndex?: number;
  kind?: string;
  runId?: string;
  timestamp?: string;
  compactionReason?: string;
  threadSummary?: string;
  compactedMessageCount?: number;
  newlyCompactedMessageCount?: number;
  detectedContextWindow?: number;
  tokensBefore?: number;
  tokensAfter?: number;
  /** Set on a tool call's item (kind "tool_call"). */
  toolCall?: ToolCallView;
  live: boolean;
  dismissible: boolean;
}

export interface LiveTimelineInputs {
  activeInChat: boolean;
  pendingPrompt: string;
  pendingAttachments: AttachmentRecord[];
  liveAnswer: string;
  notice: CompactionNotice | null;
  /** The live run's id and its tool calls; absent means none. */
  liveRunId?: string;
  liveToolCalls?: readonly ToolCallView[];
  userId: string;
  threadId: string;
}

export const compactionKind = "context_compacted";
export const toolCallKind = "tool_call";

function toolCallItem(key: string, call: ToolCallView, runId: string | undefined, live: boolean): TimelineItem {
  return {
    key,
    role: "tool",
    kind: toolCallKind,
    content: "",
    attachments: [],
    runId,
    toolCall: call,
    live,
    dismissible: false,
  };
}

export function historyItem(message: MessageRecord, historyIndex: number): TimelineItem {
  return {
    key: `history-${historyIndex}`,
    role: message.role,
    content: typeof message.content === "string" ? message.content : "",
    attachments: Array.isArray(message.attachments) ? message.attachments : [],
    historyIndex,
    kind: message.kind || undefined,
    runId: message.run_id,
    timestamp: message.timestamp,
    compactionReason: message.compaction_reason,
    threadSummary: message.thread_summary,
    compactedMessageCount: message.compacted_message_count,
    newlyCompactedMessageCount: message.newly_compacted_message_count,
    detectedContextWindow: message.detected_context_window,
    tokensBefore: message.history_representation_tokens_before_compaction,
    tokensAfter: message.history_representation_tokens_after_compaction,
    live: false,
    dismissible: false,
  };
}

/** A message's items: its tool calls (an answer that used tools), then the message itself. */
export function messageItems(message: MessageRecord, historyIndex: number): TimelineItem[] {
  const item = historyItem(message, historyIndex);
  if (!Array.isArray(message.tool_calls) || message.tool_calls.length === 0) return [item];
  const calls = message.tool_calls.map((record, position) =>
    toolCallItem(`history-${historyIndex}-tool-${position}`, toolCallViewOf(record ?? {}), message.run_id, false),
  );
  return [...calls, item];
}

export function buildTimeline(history: readonly MessageRecord[], live: LiveTimelineInputs): TimelineItem[] {
  return appendLiveItems(history.flatMap(messageItems), live);
}

/** Keeps the history items as given, so their cards are not redrawn by live text. */
export function appendLiveItems(historyItems: readonly TimelineItem[], live: LiveTimelineInputs): TimelineItem[] {
  const items = [...historyItems];
  if (!live.activeInChat) return items;
  if (live.pendingPrompt !== "" || live.pendingAttachments.length > 0) {
    items.push({
      key: "live-prompt",
      role: "user",
      content: live.pendingPrompt,
      attachments: live.pendingAttachments,
      live: true,
      dismissible: false,
    });
  }
  const notice = live.notice;
  if (notice && notice.userId === live.userId && notice.threadId === live.threadId) {
    items.push({
      key: "live-compaction",
      role: "system",
      kind: compactionKind,
      content: "Context compacted",
      attachments: [],
      runId: notice.runId,
      compactionReason: notice.compactionReason,
      threadSummary: notice.threadSummary,
      compactedMessageCount: notice.compactedMessageCount,
      newlyCompactedMessageCount: notice.newlyCompactedMessageCount,
      detectedContextWindow: notice.detectedContextWindow,
      tokensBefore: notice.historyRepresentationTokensBeforeCompaction,
      tokensAfter: notice.historyRepresentationTokensAfterCompaction,
      live: true,
      dismissible: true,
    });
  }
  for (const call of live.liveToolCalls ?? []) {
    items.push(toolCallItem(`live-tool-${call.callId}`, call, live.liveRunId, true));
  }
  if (live.liveAnswer !== "") {
    items.push({
      key: "live-answer",
      role: "assistant",
      content: live.liveAnswer,
      attachments: [],
      live: true,
      dismissible: false,
    });
  }
  return items;
}

export function isConversationMessage(item: TimelineItem): boolean {
  return (item.role === "user" || item.role === "assistant") && !item.live && !item.kind;
}

export function isCompactionMarker(item: TimelineItem): boolean {
  return item.role === "system" && item.kind === compactionKind;
}

export function isToolCall(item: TimelineItem): boolean {
  return item.kind === toolCallKind && item.toolCall !== undefined;
}

export function isSystemNote(item: TimelineItem): boolean {
  return item.role === "system" && Boolean(item.kind) && item.kind !== compactionKind;
}

/** Branch point of each conversation message, by timeline position. */
export function branchPoints(items: readonly TimelineItem[]): Map<number, number> {
  const points = new Map<number, number>();
  let counted = 0;
  items.forEach((item, position) => {
    if (!isConversationMessage(item)) return;
    counted += 1;
    points.set(position, counted);
  });
  return points;
}

export interface RetryAnchor {
  /** Timeline position of the answer that offers Retry. */
  answerPosition: number;
  branchPoint: number;
  prompt: string;
  attachments: AttachmentRecord[];
}

export function retryAnchor(items: readonly TimelineItem[]): RetryAnchor | undefined {
  const points = branchPoints(items);
  let answerPosition = -1;
  for (let position = items.length - 1; position >= 0; position -= 1) {
    if (isConversationMessage(items[position]) && items[position].role === "assistant") {
      answerPosition = position;
      break;
    }
  }
  if (answerPosition < 0) return undefined;
  for (let position = answerPosition - 1; position >= 0; position -= 1) {
    const item = items[position];
    if (isConversationMessage(item) && item.role === "user") {
      return {
        answerPosition,
        branchPoint: points.get(position) ?? 0,
        prompt: item.content,
        attachments: item.attachments,
      };
    }
  }
  return undefined;
}

/** An attachment is an image by kind, media type or data URL. */
/** Fields may be missing from a record the backend stored long ago. */
export type ImageSigns = Partial<Pick<AttachmentRecord, "kind" | "media_type" | "data_url">>;

export function isImageAttachment(attachment: ImageSigns): boolean {
  return (
    attachment.kind === "image" ||
    (attachment.media_type ?? "").toLowerCase().startsWith("image/") ||
    (attachment.data_url ?? "").startsWith("data:image/")
  );
}

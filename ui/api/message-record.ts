import type { AttachmentRecord } from "./attachment-record";
import type { ToolCallRecord } from "./tool-records";

/**
 * One element of a chat's history, oldest first; its position in the array
 * is the history index that search results refer to.
 */
export interface MessageRecord {
  role: "user" | "assistant" | "system" | (string & {});
  content: string;
  attachments?: AttachmentRecord[];
  /** Absent for ordinary messages; "context_compacted" marks a compaction marker. */
  kind?: string;
  run_id?: string;
  timestamp?: string;
  /** "manual" for a compaction the user asked for; anything else is automatic. */
  compaction_reason?: string;
  thread_summary?: string;
  compacted_message_count?: number;
  newly_compacted_message_count?: number;
  detected_context_window?: number;
  history_representation_tokens_before_compaction?: number;
  history_representation_tokens_after_compaction?: number;
  /** An answer that used tools: its calls in call order (its `content` is the text of every step). */
  tool_calls?: ToolCallRecord[];
}

import type { AttachmentRecord } from "./attachment-record";
import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";
import type { RunStartAnswer } from "./run-record";

export type ReasoningMode = "off" | "on" | "low" | "medium" | "high";

export interface StartChatRunRequest {
  /** Trimmed; may be empty when attachments are sent. */
  prompt: string;
  userId: string;
  /** A chat id the backend does not know yet creates that chat. */
  threadId: string;
  model: string;
  /** null asks for the model's own setting. */
  temperature: number | null;
  reasoningMode: ReasoningMode;
  /** Left out of the body when undefined or empty. */
  threadTitle?: string;
  crossVudeMemory?: boolean;
  autoCompactLongChats?: boolean;
  attachments?: AttachmentRecord[];
  /** The chat's tools switch; stored on the chat for this and later runs. Left out when undefined. */
  useTools?: boolean;
}

/** The body of POST /vude, fields in the backend's order. */
export function startChatRunBody(run: StartChatRunRequest): string {
  return jsonBody({
    prompt: run.prompt,
    user_id: run.userId,
    thread_id: run.threadId,
    vude_model: run.model,
    temperature: run.temperature,
    reasoning_mode: run.reasoningMode,
    thread_title: run.threadTitle ? run.threadTitle : undefined,
    cross_vude_memory: run.crossVudeMemory ?? true,
    auto_compact_long_chats: run.autoCompactLongChats ?? true,
    attachments: run.attachments ?? [],
    use_tools: run.useTools,
  });
}

export function startChatRun(run: StartChatRunRequest): Promise<RunStartAnswer> {
  return request<RunStartAnswer>("/vude", { method: "POST", body: startChatRunBody(run) });
}

/** Starts a compaction run (mode "compact") of the chat. */
export function compactChat(userId: string, threadId: string): Promise<RunStartAnswer> {
  return request<RunStartAnswer>(`/threads/${pathSegment(threadId)}/compact`, {
    method: "POST",
    body: jsonBody({ user_id: userId }),
  });
}

/** Asks the run to stop; it ends later through its event stream. */
export async function cancelRun(runId: string): Promise<void> {
  await request<unknown>(`/runs/${pathSegment(runId)}/cancel`, { method: "POST" });
}

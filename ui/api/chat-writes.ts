import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";
import type { ThreadRecord } from "./thread-record";

/** The backend answers with the renamed chat; `thread_id` and `title` are read. */
export function renameChat(userId: string, threadId: string, title: string): Promise<ThreadRecord> {
  return request<ThreadRecord>(`/threads/${pathSegment(threadId)}/title`, {
    method: "PATCH",
    body: jsonBody({ user_id: userId, title }),
  });
}

/** The backend answers with the new copy. */
export function duplicateChat(userId: string, threadId: string): Promise<ThreadRecord> {
  return request<ThreadRecord>(`/threads/${pathSegment(threadId)}/duplicate`, {
    method: "POST",
    body: jsonBody({ user_id: userId }),
  });
}

/**
 * A new chat keeping the first `afterMessageCount` conversation messages
 * (compaction markers and other system notes not counted).
 */
export function branchChat(userId: string, threadId: string, afterMessageCount: number): Promise<ThreadRecord> {
  return request<ThreadRecord>(`/threads/${pathSegment(threadId)}/branch`, {
    method: "POST",
    body: jsonBody({ user_id: userId, after_message_count: afterMessageCount }),
  });
}

/** Deletes the chat with its history, traces and chat-linked learned state. */
export async function deleteChat(userId: string, threadId: string): Promise<void> {
  await request<unknown>("/admin/reset/thread", {
    method: "POST",
    body: jsonBody({ thread_id: threadId, user_id: userId }),
  });
}

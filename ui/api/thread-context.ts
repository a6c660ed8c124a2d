import { queryOptions } from "@tanstack/react-query";
import { pathSegment, profileQuery } from "./encoding";
import { request } from "./request";

/** How full the chat's context is; every field may be missing or not a number. */
export interface ContextRecord {
  context_window?: number;
  auto_compact_ratio?: number;
  auto_compact_threshold?: number;
  /** Negative or absent means unknown. */
  representation_tokens?: number;
}

export function readThreadContext(userId: string, threadId: string): Promise<ContextRecord> {
  return request<ContextRecord>(`/threads/${pathSegment(threadId)}/context${profileQuery(userId)}`);
}

export const threadContextKeys = {
  all: ["thread-context"] as const,
  ofThread: (userId: string, threadId: string) => ["thread-context", userId, threadId] as const,
};

export function threadContextQuery(userId: string, threadId: string) {
  return queryOptions({
    queryKey: threadContextKeys.ofThread(userId, threadId),
    queryFn: () => readThreadContext(userId, threadId),
  });
}

import { queryOptions } from "@tanstack/react-query";
import { pathSegment, profileQuery } from "./encoding";
import { request } from "./request";
import type { RunRecord } from "./run-record";

/** The chat's runs in the order they ran; the last one is the latest. */
export function listThreadRuns(userId: string, threadId: string): Promise<RunRecord[]> {
  return request<RunRecord[]>(`/threads/${pathSegment(threadId)}/runs${profileQuery(userId)}`);
}

export const threadRunKeys = {
  all: ["thread-runs"] as const,
  ofThread: (userId: string, threadId: string) => ["thread-runs", userId, threadId] as const,
};

export function threadRunsQuery(userId: string, threadId: string) {
  return queryOptions({
    queryKey: threadRunKeys.ofThread(userId, threadId),
    queryFn: () => listThreadRuns(userId, threadId),
  });
}

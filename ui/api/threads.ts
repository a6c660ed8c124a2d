import { queryOptions } from "@tanstack/react-query";
import { profileQuery } from "./encoding";
import { request } from "./request";
import type { ThreadRecord } from "./thread-record";

/** The profile's chats in the backend's order; without a profile, no query. */
export function listThreads(userId: string): Promise<ThreadRecord[]> {
  return request<ThreadRecord[]>(`/threads${profileQuery(userId)}`);
}

export const threadKeys = {
  /** Every profile's chat list. */
  all: ["threads"] as const,
  ofProfile: (userId: string) => ["threads", userId] as const,
};

export function threadsQuery(userId: string) {
  return queryOptions({ queryKey: threadKeys.ofProfile(userId), queryFn: () => listThreads(userId) });
}

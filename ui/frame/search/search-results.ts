// How the palette reads a search answer: the keyboard's item list, the
// groups of other chats, badges, the status line and the jump of a pick.

import type { SearchAnswer, SearchResultRecord } from "../../api/search";
import type { ThreadRecord } from "../../api/thread-record";
import type { SearchJumpTarget } from "../store/ui-state-fields";
import { chatTitle, displayTitle } from "../chats/title-rules";

export const minimumQueryLength = 2;

export type SearchScope = "current" | "other";

export interface SearchItem {
  scope: SearchScope;
  result: SearchResultRecord;
}

export interface ChatGroup {
  threadId: string;
  title: string;
  model: string;
  updatedAt: string;
  results: SearchResultRecord[];
}

function resultsOf(list: unknown): SearchResultRecord[] {
  return Array.isArray(list) ? list.filter((entry) => entry !== null && typeof entry === "object") : [];
}

export function currentResults(answer: SearchAnswer | undefined): SearchResultRecord[] {
  return resultsOf(answer?.current_thread_results);
}

export function otherResults(answer: SearchAnswer | undefined): SearchResultRecord[] {
  return resultsOf(answer?.other_thread_results);
}

/** The order of keyboard navigation: this chat's hits, then the others', each as received. */
export function searchItems(answer: SearchAnswer | undefined): SearchItem[] {
  return [
    ...currentResults(answer).map((result) => ({ scope: "current" as const, result })),
    ...otherResults(answer).map((result) => ({ scope: "other" as const, result })),
  ];
}

/** Other chats' hits gathered per chat, in the order of each chat's first hit. */
export function chatGroups(results: readonly SearchResultRecord[]): ChatGroup[] {
  const groups = new Map<string, ChatGroup>();
  for (const result of results) {
    const group = groups.get(result.thread_id);
    if (group) {
      group.results.push(result);
      continue;
    }
    groups.set(result.thread_id, {
      threadId: result.thread_id,
      title: displayTitle(result.thread_title, result.thread_id),
      model: result.vude_model,
      updatedAt: result.updated_at,
      results: [result],
    });
  }
  return [...groups.values()];
}

export function isHistoryIndex(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

export function currentHitPositions(answer: SearchAnswer | undefined): number[] {
  return currentResults(answer)
    .map((result) => result.history_index)
    .filter(isHistoryIndex);
}

export function resultBadge(result: SearchResultRecord): "Vude" | "Model" | "User" {
  if (result.match_type === "thread") return "Vude";
  return result.role === "assistant" ? "Model" : "User";
}

export function resultAction(result: SearchResultRecord): "Open chat" | "Jump to match" {
  return isHistoryIndex(result.history_index) ? "Jump to match" : "Open chat";
}

/** What the palette announces of the chosen hit: its place in the list, its chat, its text and what Enter does. */
export function activeItemAnnouncement(item: SearchItem | undefined, position: number, total: number): string {
  if (!item) return "";
  const { result } = item;
  const scope = item.scope === "current" ? "This chat" : "Other chat";
  const snippet = typeof result.snippet === "string" ? result.snippet.trim() : "";
  const parts = [`${position + 1} of ${total}, ${scope}: ${displayTitle(result.thread_title, result.thread_id)}`];
  if (snippet !== "") parts.push(snippet);
  parts.push(resultAction(result));
  return `${parts.join(". ")}.`;
}

export interface StatusLineInputs {
  hasProfile: boolean;
  query: string;
  searching: boolean;
  total: number;
}

export function searchStatusLine({ hasProfile, query, searching, total }: StatusLineInputs): string {
  if (!hasProfile) return "Select a user before searching chats.";
  if (query === "") return "Search this chat and the rest of your local conversation archive.";
  if (query.length < minimumQueryLength) return "Type at least 2 characters to search message content and chat titles.";
  if (searching) return "Searching local chats...";
  if (total === 0) return "No matching threads or messages in local history.";
  return `${total} ${total === 1 ? "match" : "matches"} across local chats.`;
}

export interface PickPlan {
  record: ThreadRecord;
  jumpTarget: SearchJumpTarget;
}

/**
 * What a pick opens and where it jumps: the sidebar's record of the chat when
 * it has one, else a record built from the hit.
 */
export function pickPlan(
  item: SearchItem,
  context: {
    answer: SearchAnswer | undefined;
    chatList: readonly ThreadRecord[];
    currentUserId: string;
    searchText: string;
  },
): PickPlan {
  const { result } = item;
  const record = context.chatList.find((entry) => entry.thread_id === result.thread_id) ?? {
    user_id: context.currentUserId,
    thread_id: result.thread_id,
    title: chatTitle(result.thread_title, result.thread_id),
    vude_model: typeof result.vude_model === "string" ? result.vude_model : "",
    temperature: null,
    last_mode: "vude",
    updated_at: result.updated_at,
    last_prompt: "",
    last_run_id: "",
  };
  const jumpTarget: SearchJumpTarget = {
    userId: context.currentUserId,
    threadId: result.thread_id,
    historyIndex: isHistoryIndex(result.history_index) ? result.history_index : null,
    query: context.searchText,
  };
  if (item.scope === "current" && isHistoryIndex(result.history_index)) {
    const positions = currentHitPositions(context.answer);
    jumpTarget.historyIndices = positions;
    jumpTarget.activePosition = Math.max(0, positions.indexOf(result.history_index));
  }
  return { record, jumpTarget };
}

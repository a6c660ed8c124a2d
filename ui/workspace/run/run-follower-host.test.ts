import { notifyManager, QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { threadHistoryQuery } from "../../api/thread-history";
import { threadRunKeys } from "../../api/thread-runs";
import type { MessageRecord } from "../../api/message-record";
import type { AnsweredTurn } from "./answered-turn";
import { refreshRunChatData, showSavedAnswer } from "./run-follower-host";

function message(content: string): MessageRecord {
  return { role: "assistant", content };
}

/** A history read the test answers by hand, as a backend answering late would. */
function heldHistoryReads(queryClient: QueryClient) {
  const answers: ((records: MessageRecord[]) => void)[] = [];
  const observer = new QueryObserver(queryClient, {
    ...threadHistoryQuery("ana", "branch-1"),
    queryFn: () => new Promise<MessageRecord[]>((resolve) => answers.push(resolve)),
  });
  const unsubscribe = observer.subscribe(() => {});
  return { answers, observer, unsubscribe };
}

describe("refreshing a chat once its run has ended", () => {
  let unsubscribe = () => {};
  afterEach(() => unsubscribe());

  // The read that opened the chat was answered before the run saved its
  // answer; the refresh must ask again whether or not the chat held data yet.
  it.each([
    { held: "no history yet", before: undefined },
    { held: "an earlier history", before: [message("Earlier.")] },
  ])("asks again while the chat's first read is still under way, holding $held", async ({ before }) => {
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    if (before) queryClient.setQueryData(threadHistoryQuery("ana", "branch-1").queryKey, before);
    const reads = heldHistoryReads(queryClient);
    unsubscribe = reads.unsubscribe;
    await vi.waitFor(() => expect(reads.answers).toHaveLength(1));

    const refreshed = refreshRunChatData(queryClient, "ana", "branch-1", "run-1");
    reads.answers[0]([]);
    await vi.waitFor(() => expect(reads.answers).toHaveLength(2));
    reads.answers[1]([message("Second answer.")]);
    await refreshed;

    expect(reads.observer.getCurrentResult().data).toEqual([message("Second answer.")]);
  });
});

describe("showing a finished run's answer as saved", () => {
  const turn: AnsweredTurn = { prompt: "Why?", attachments: [], answer: "Because.", thinking: "Asked why." };
  const answered = [
    message("Earlier."),
    { role: "user", content: "Why?", attachments: [], run_id: "run-1" },
    { role: "assistant", content: "Because.", run_id: "run-1" },
  ];
  let unsubscribe = () => {};
  afterEach(() => unsubscribe());

  it("puts it into the history and ends the live run in the same batch of notices", async () => {
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const queryKey = threadHistoryQuery("ana", "branch-1").queryKey;
    queryClient.setQueryData(queryKey, [message("Earlier.")]);
    queryClient.setQueryData(threadRunKeys.ofThread("ana", "branch-1"), [
      { run_id: "run-1", mode: "vude", status: "running", events: [] },
    ]);
    const observer = new QueryObserver(queryClient, { ...threadHistoryQuery("ana", "branch-1"), staleTime: Infinity });
    // The page draws in a microtask after each notice, as React does; each drawing must see both changes.
    const seen = new Set<string>();
    const drawnWith: string[][] = [];
    const noticed = (change: string) => {
      seen.add(change);
      queueMicrotask(() => drawnWith.push([...seen].sort()));
    };
    // Subscribed as useQuery subscribes.
    unsubscribe = observer.subscribe(notifyManager.batchCalls(() => noticed("history")));

    const shown = await showSavedAnswer(queryClient, "ana", "branch-1", "run-1", turn, () => noticed("completed"));

    expect(shown).toBe(true);
    expect(queryClient.getQueryData(queryKey)).toEqual(answered);
    expect(queryClient.getQueryData(threadRunKeys.ofThread("ana", "branch-1"))).toEqual([
      {
        run_id: "run-1",
        mode: "vude",
        status: "completed",
        events: [{ type: "thinking_token", payload: { text: "Asked why." } }],
      },
    ]);
    await vi.waitFor(() => expect(drawnWith).toHaveLength(2));
    expect(drawnWith).toEqual([
      ["completed", "history"],
      ["completed", "history"],
    ]);
  });

  it("cancels a read under way, so its older answer cannot take the saved answer away", async () => {
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    queryClient.setQueryData(threadHistoryQuery("ana", "branch-1").queryKey, [message("Earlier.")]);
    const reads = heldHistoryReads(queryClient);
    unsubscribe = reads.unsubscribe;
    await vi.waitFor(() => expect(reads.answers).toHaveLength(1));

    expect(await showSavedAnswer(queryClient, "ana", "branch-1", "run-1", turn, () => {})).toBe(true);
    reads.answers[0]([message("Earlier.")]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(reads.observer.getCurrentResult().data).toEqual(answered);

    const refreshed = refreshRunChatData(queryClient, "ana", "branch-1", "run-1");
    await vi.waitFor(() => expect(reads.answers).toHaveLength(2));
    reads.answers[1](answered.map((record) => ({ ...record, timestamp: "2026-12-15T15:00:00Z" })));
    await refreshed;
    expect(reads.observer.getCurrentResult().data?.[2]).toMatchObject({
      content: "Because.",
      timestamp: expect.any(String),
    });
  });

  it("leaves a chat whose history was never read to the refresh", async () => {
    const queryClient = new QueryClient();
    const complete = vi.fn();
    expect(await showSavedAnswer(queryClient, "ana", "branch-1", "run-1", turn, complete)).toBe(false);
    expect(complete).not.toHaveBeenCalled();
    expect(queryClient.getQueryData(threadHistoryQuery("ana", "branch-1").queryKey)).toBeUndefined();
  });
});

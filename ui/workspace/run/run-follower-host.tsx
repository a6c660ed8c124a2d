import { notifyManager, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import type { MessageRecord } from "../../api/message-record";
import { readRun, runKeys } from "../../api/run";
import type { RunRecord } from "../../api/run-record";
import { openRunStream } from "../../api/run-stream";
import { threadContextKeys } from "../../api/thread-context";
import { threadHistoryKeys } from "../../api/thread-history";
import { threadRunKeys } from "../../api/thread-runs";
import { threadKeys } from "../../api/threads";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { historyWithAnsweredTurn, runsWithFinishedRun, type AnsweredTurn } from "./answered-turn";
import { createRunFollower } from "./run-follower";

/**
 * Re-reads the run's chat data; shown entries are fetched again at once. A
 * read still under way may have been answered before the run saved its
 * records (a branch or new chat opened as its run starts), and invalidating a
 * query that holds no data yet joins its read instead of asking again, which
 * would leave the chat without its answer. Such reads are cancelled first.
 */
export async function refreshRunChatData(queryClient: QueryClient, userId: string, threadId: string, runId: string) {
  const queryKeys = [
    threadKeys.ofProfile(userId),
    threadHistoryKeys.ofThread(userId, threadId),
    threadRunKeys.ofThread(userId, threadId),
    threadContextKeys.ofThread(userId, threadId),
    runKeys.ofRun(runId),
  ];
  await Promise.all(queryKeys.map((queryKey) => queryClient.cancelQueries({ queryKey })));
  await Promise.all(queryKeys.map((queryKey) => queryClient.invalidateQueries({ queryKey })));
}

/**
 * Writes the run's answered turn into its chat's cached history, if one has been
 * read, and its trace into the chat's cached run list, and calls `complete` in the same batch of the cache's notices, so that
 * the page draws the saved answer and the end of the live run as one change.
 * A read under way is cancelled first: it may have been answered before the run
 * saved its records, and must not put its older history back over the answer.
 * Settles once `complete` has run, so reads started after it wait behind that drawing.
 */
export async function showSavedAnswer(
  queryClient: QueryClient,
  userId: string,
  threadId: string,
  runId: string,
  turn: AnsweredTurn,
  complete: () => void,
): Promise<boolean> {
  const historyKey = threadHistoryKeys.ofThread(userId, threadId);
  const runsKey = threadRunKeys.ofThread(userId, threadId);
  await Promise.all([historyKey, runsKey].map((queryKey) => queryClient.cancelQueries({ queryKey })));
  const history = queryClient.getQueryData<MessageRecord[]>(historyKey);
  if (!Array.isArray(history)) return false;
  const runs = queryClient.getQueryData<RunRecord[]>(runsKey);
  const record = queryClient.getQueryData<RunRecord>(runKeys.ofRun(runId));
  return new Promise<boolean>((resolve) => {
    notifyManager.batch(() => {
      queryClient.setQueryData<MessageRecord[]>(historyKey, historyWithAnsweredTurn(history, runId, turn));
      if (Array.isArray(runs)) {
        queryClient.setQueryData<RunRecord[]>(runsKey, runsWithFinishedRun(runs, record, runId, turn.thinking));
      }
      notifyManager.schedule(() => {
        complete();
        resolve(true);
      });
    });
  });
}

/** Follows the live run for as long as the app frame is mounted, on every page. */
export function RunFollowerHost() {
  const queryClient = useQueryClient();
  useEffect(() => {
    const follower = createRunFollower({
      store: useUiStateStore,
      openRunStream,
      readRun,
      refreshChatData: (userId, threadId, runId) => refreshRunChatData(queryClient, userId, threadId, runId),
      showSavedAnswer: (userId, threadId, runId, turn, complete) =>
        showSavedAnswer(queryClient, userId, threadId, runId, turn, complete),
      updateCachedRun: (runId, update) =>
        queryClient.setQueryData<RunRecord>(runKeys.ofRun(runId), (cached) => update(cached)),
    });
    follower.start();
    return () => follower.stop();
  }, [queryClient]);
  return null;
}

// The turn a finished chat run has just saved, as the interface already knows
// it from the live run: its prompt, the whole streamed answer and its deciding
// trace. Placed into the chat's cached history and run list, it shows the
// answer as saved without waiting for them to be read again (which corrects
// them where the backend saved more).

import type { AttachmentRecord } from "../../api/attachment-record";
import type { MessageRecord } from "../../api/message-record";
import type { RunRecord } from "../../api/run-record";
import type { ToolCallRecord } from "../../api/tool-records";
import { decidingTrace } from "../conversation/thinking-entries";

export interface AnsweredTurn {
  prompt: string;
  attachments: AttachmentRecord[];
  answer: string;
  thinking: string;
  /** The calls the run made, as the backend saves them on the answer. */
  toolCalls?: ToolCallRecord[];
}

function sameAttachments(saved: AttachmentRecord[] | undefined, sent: AttachmentRecord[]): boolean {
  return JSON.stringify(Array.isArray(saved) ? saved : []) === JSON.stringify(sent);
}

/**
 * Whether the history already holds the run's prompt: saved under the run's id,
 * or, for a retry (or a prompt re-sent after a failed answer), as the last
 * message, unanswered, which the backend answers where it stands.
 */
function holdsPrompt(history: readonly MessageRecord[], runId: string, turn: AnsweredTurn): boolean {
  if (history.some((message) => message.role === "user" && message.run_id === runId)) return true;
  const last = history[history.length - 1];
  return (
    last !== undefined &&
    last.role === "user" &&
    !last.kind &&
    last.content === turn.prompt &&
    sameAttachments(last.attachments, turn.attachments)
  );
}

/** The history with the run's prompt and answer at its end, as the backend saves them. */
export function historyWithAnsweredTurn(
  history: readonly MessageRecord[],
  runId: string,
  turn: AnsweredTurn,
): MessageRecord[] {
  if (history.some((message) => message.role === "assistant" && message.run_id === runId)) return [...history];
  const added: MessageRecord[] = [];
  const hasPrompt = turn.prompt !== "" || turn.attachments.length > 0;
  if (hasPrompt && !holdsPrompt(history, runId, turn)) {
    added.push({ role: "user", content: turn.prompt, attachments: turn.attachments, run_id: runId });
  }
  const toolCalls = turn.toolCalls ?? [];
  added.push({
    role: "assistant",
    content: turn.answer,
    run_id: runId,
    ...(toolCalls.length > 0 ? { tool_calls: toolCalls } : {}),
  });
  return [...history, ...added];
}

/**
 * The chat's run list with the run as finished, so the thinking panel keeps its
 * trace once the live run ends. A run the list does not hold yet is added from
 * its cached record, if there is one.
 */
export function runsWithFinishedRun(
  runs: readonly RunRecord[],
  cachedRecord: RunRecord | undefined,
  runId: string,
  thinking: string,
): RunRecord[] {
  const listed = runs.findIndex((run) => run?.run_id === runId);
  const known = listed >= 0 ? runs[listed] : cachedRecord;
  if (!known) return [...runs];
  const events = Array.isArray(known.events) ? known.events : [];
  const finished: RunRecord = {
    ...known,
    status: "completed",
    events:
      thinking.trim().length > decidingTrace(known).length
        ? [
            ...events.filter((event) => event?.type !== "thinking_token"),
            { type: "thinking_token", payload: { text: thinking } },
          ]
        : events,
  };
  return listed >= 0 ? runs.map((run, index) => (index === listed ? finished : run)) : [...runs, finished];
}

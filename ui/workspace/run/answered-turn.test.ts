import { describe, expect, it } from "vitest";
import type { AttachmentRecord } from "../../api/attachment-record";
import type { MessageRecord } from "../../api/message-record";
import type { RunRecord } from "../../api/run-record";
import { historyWithAnsweredTurn, runsWithFinishedRun, type AnsweredTurn } from "./answered-turn";

const notes: AttachmentRecord = { kind: "file", name: "notes.txt", media_type: "text/plain", byte_size: 4 };
const earlier: MessageRecord[] = [
  { role: "user", content: "Hi", run_id: "r0" },
  { role: "assistant", content: "Hello.", run_id: "r0" },
];
const turn: AnsweredTurn = { prompt: "Why?", attachments: [notes], answer: "Because.", thinking: "" };
const savedPrompt: MessageRecord = { role: "user", content: "Why?", attachments: [notes], run_id: "r1" };
const savedAnswer: MessageRecord = { role: "assistant", content: "Because.", run_id: "r1" };

describe("the answered turn in the chat's history", () => {
  it.each<[string, MessageRecord[], MessageRecord[]]>([
    ["read before the run saved its prompt", earlier, [...earlier, savedPrompt, savedAnswer]],
    ["read after the run saved its prompt", [...earlier, savedPrompt], [...earlier, savedPrompt, savedAnswer]],
    [
      "of a retried branch that ends with the same unanswered prompt",
      [...earlier, { role: "user", content: "Why?", attachments: [notes], run_id: "r0" }],
      [...earlier, { role: "user", content: "Why?", attachments: [notes], run_id: "r0" }, savedAnswer],
    ],
    [
      "ending with the same prompt but other attachments",
      [...earlier, { role: "user", content: "Why?" }],
      [...earlier, { role: "user", content: "Why?" }, savedPrompt, savedAnswer],
    ],
    ["that already holds the answer", [...earlier, savedPrompt, savedAnswer], [...earlier, savedPrompt, savedAnswer]],
  ])("appends the prompt and answer the backend saved to a history %s", (_case, history, expected) => {
    expect(historyWithAnsweredTurn(history, "r1", turn)).toEqual(expected);
  });

  it("keeps the earlier messages as the same objects, so their cards are not drawn again", () => {
    const next = historyWithAnsweredTurn(earlier, "r1", turn);
    expect(next[0]).toBe(earlier[0]);
    expect(next[1]).toBe(earlier[1]);
    expect(earlier).toHaveLength(2);
  });
});

describe("the finished run in the chat's run list", () => {
  const run = (runId: string, trace: string, status = "running"): RunRecord => ({
    run_id: runId,
    thread_id: "trip",
    mode: "vude",
    status,
    vude_model: "m",
    started_at: "2026-12-15T15:00:00Z",
    events: [
      { type: "stage_changed", payload: { stage: "running" } },
      ...(trace ? [{ type: "thinking_token", payload: { text: trace } }] : []),
    ],
  });
  const finished = (runId: string, trace: string) => ({
    ...run(runId, trace, "completed"),
    events: [
      { type: "stage_changed", payload: { stage: "running" } },
      { type: "thinking_token", payload: { text: trace } },
    ],
  });
  const earlierRun = run("r0", "Old trace.", "completed");

  it.each<[string, RunRecord[], RunRecord | undefined, string, RunRecord[]]>([
    [
      "listed with part of its trace",
      [earlierRun, run("r1", "Fir")],
      undefined,
      "First.",
      [earlierRun, finished("r1", "First.")],
    ],
    [
      "listed with its whole trace",
      [earlierRun, run("r1", "First.")],
      undefined,
      "First",
      [earlierRun, finished("r1", "First.")],
    ],
    [
      "not listed yet, from its cached record",
      [earlierRun],
      run("r1", ""),
      "First.",
      [earlierRun, finished("r1", "First.")],
    ],
    ["not listed and not cached", [earlierRun], undefined, "First.", [earlierRun]],
  ])("keeps the trace of a run %s", (_case, runs, cached, thinking, expected) => {
    const next = runsWithFinishedRun(runs, cached, "r1", thinking);
    expect(next).toEqual(expected);
    expect(next[0]).toBe(earlierRun);
  });
});

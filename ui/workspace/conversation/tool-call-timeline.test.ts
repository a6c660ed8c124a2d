import { describe, expect, it } from "vitest";
import type { MessageRecord } from "../../api/message-record";
import type { ToolCallRecord } from "../../api/tool-records";
import type { ToolCallView } from "../../frame/store/ui-state-fields";
import { branchPoints, buildTimeline, isToolCall, retryAnchor, type LiveTimelineInputs } from "./timeline";

const savedCall: ToolCallRecord = {
  call_id: "c1",
  step: 1,
  step_limit: 8,
  server_id: "built_in",
  server_name: "Kavri Vude",
  tool_name: "run_code",
  tool_title: "Run code",
  arguments: { language: "python", code: "print(2)" },
  decision: "allow_once",
  status: "completed",
  is_error: false,
  result: "2\n",
  result_size: 2,
  duration_ms: 40,
};

const history: MessageRecord[] = [
  { role: "user", content: "What is 1+1?", run_id: "r1" },
  { role: "assistant", content: "It is 2.", run_id: "r1", tool_calls: [savedCall, { ...savedCall, call_id: "c2" }] },
];

const idle: LiveTimelineInputs = {
  activeInChat: false,
  pendingPrompt: "",
  pendingAttachments: [],
  liveAnswer: "",
  notice: null,
  userId: "ana",
  threadId: "trip",
};

const liveCall = { callId: "c9", toolName: "read_file", decision: "", status: "" } as ToolCallView;

describe("tool calls in the timeline", () => {
  it("puts a saved answer's calls before it, outside branching and retry", () => {
    const items = buildTimeline(history, idle);
    expect(items.map((item) => [item.key, item.role])).toEqual([
      ["history-0", "user"],
      ["history-1-tool-0", "tool"],
      ["history-1-tool-1", "tool"],
      ["history-1", "assistant"],
    ]);
    expect(items[1].toolCall).toMatchObject({ callId: "c1", toolTitle: "Run code", status: "completed", stepLimit: 8 });
    expect(items[1].runId).toBe("r1");
    expect([...branchPoints(items).entries()]).toEqual([
      [0, 1],
      [3, 2],
    ]);
    expect(retryAnchor(items)).toMatchObject({ answerPosition: 3, branchPoint: 1 });
  });

  it("counts a saved call without a status as cancelled, and one without its limit as of no known limit", () => {
    const items = buildTimeline(
      [{ role: "assistant", content: "", tool_calls: [{ call_id: "c1" } as ToolCallRecord] }],
      idle,
    );
    expect(items[0].toolCall).toMatchObject({ status: "cancelled", decision: "", stepLimit: 0 });
  });

  it("shows the live run's calls between its prompt and its answer, only in its chat", () => {
    const live: LiveTimelineInputs = {
      ...idle,
      activeInChat: true,
      pendingPrompt: "Read it",
      liveAnswer: "Reading",
      liveRunId: "r2",
      liveToolCalls: [liveCall],
    };
    const items = buildTimeline([], live);
    expect(items.map((item) => item.key)).toEqual(["live-prompt", "live-tool-c9", "live-answer"]);
    expect(items[1]).toMatchObject({ live: true, runId: "r2" });
    expect(isToolCall(items[1])).toBe(true);
    expect(buildTimeline([], { ...live, activeInChat: false })).toEqual([]);
  });
});

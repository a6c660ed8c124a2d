import { describe, expect, it } from "vitest";
import type { RunEvent } from "../../api/run-event";
import type { ToolCallView } from "../../frame/store/ui-state-fields";
import { applyToolCallEvent, toolCallRecordOf } from "./tool-call-events";

const requested: RunEvent = {
  type: "tool_call_requested",
  payload: {
    call_id: "c1",
    step: 2,
    step_limit: 8,
    server_id: "files",
    server_name: "Files",
    tool_name: "list_directory",
    tool_title: "",
    arguments: { path: "/home/ana/notes" },
  },
};

function fold(events: RunEvent[], start: ToolCallView[] = []): ToolCallView[] {
  return events.reduce(applyToolCallEvent, start);
}

describe("tool-call events", () => {
  it("follows one call from its request to its result", () => {
    const [call] = fold([
      requested,
      { type: "tool_call_decided", payload: { call_id: "c1", decision: "allow_chat", automatic: true } },
      { type: "tool_call_started", payload: { call_id: "c1" } },
      { type: "tool_call_progress", payload: { call_id: "c1", progress: 1, total: 4, message: "Reading" } },
    ]);
    expect(call).toMatchObject({
      callId: "c1",
      step: 2,
      stepLimit: 8,
      serverName: "Files",
      toolName: "list_directory",
      arguments: { path: "/home/ana/notes" },
      decision: "allow_chat",
      automatic: true,
      started: true,
      progress: { progress: 1, total: 4, message: "Reading" },
      status: "",
    });
    const [finished] = fold(
      [
        {
          type: "tool_call_finished",
          payload: {
            call_id: "c1",
            status: "completed",
            is_error: false,
            result: "a.md",
            result_size: 4,
            duration_ms: 12,
          },
        },
      ],
      [call],
    );
    expect(finished).toMatchObject({
      status: "completed",
      result: "a.md",
      resultSize: 4,
      durationMs: 12,
      progress: null,
    });
    expect(toolCallRecordOf(finished)).toEqual({
      call_id: "c1",
      step: 2,
      server_id: "files",
      server_name: "Files",
      tool_name: "list_directory",
      tool_title: "",
      arguments: { path: "/home/ana/notes" },
      decision: "allow_chat",
      status: "completed",
      is_error: false,
      result: "a.md",
      result_size: 4,
      duration_ms: 12,
    });
  });

  it.each<[string, RunEvent]>([
    ["an event of another call", { type: "tool_call_started", payload: { call_id: "other" } }],
    ["an event without a call id", { type: "tool_call_finished", payload: { status: "completed" } }],
    ["a repeated request", requested],
    ["an event that is not about tools", { type: "token", payload: { text: "hi" } }],
  ])("leaves the calls as they are for %s", (_case, event) => {
    const calls = fold([requested]);
    expect(applyToolCallEvent(calls, event)).toBe(calls);
  });

  it("keeps calls in the order they were asked for and reads unusable fields as empty", () => {
    const calls = fold([
      requested,
      { type: "tool_call_requested", payload: { call_id: "c2", step: "two", tool_name: 7, arguments: null } },
      { type: "tool_call_finished", payload: { call_id: "c2", result_size: -1 } },
    ]);
    expect(calls.map((call) => call.callId)).toEqual(["c1", "c2"]);
    expect(calls[1]).toMatchObject({ step: 0, toolName: "", arguments: {}, status: "failed", resultSize: 0 });
  });
});

// The followed run's tool-call events folded into the calls the timeline
// shows. Payload fields are guarded one by one: a malformed event changes
// only what it can say.

import type { RunEvent } from "../../api/run-event";
import type { ToolCallRecord } from "../../api/tool-records";
import type { ToolCallView } from "../../frame/store/ui-state-fields";

function text(payload: Record<string, unknown>, field: string): string {
  const value = payload[field];
  return typeof value === "string" ? value : "";
}

function count(payload: Record<string, unknown>, field: string): number {
  const value = payload[field];
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0;
}

function optionalNumber(payload: Record<string, unknown>, field: string): number | undefined {
  const value = payload[field];
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export function requestedCall(payload: Record<string, unknown>): ToolCallView {
  return {
    callId: text(payload, "call_id"),
    step: count(payload, "step"),
    stepLimit: count(payload, "step_limit"),
    serverId: text(payload, "server_id"),
    serverName: text(payload, "server_name"),
    toolName: text(payload, "tool_name"),
    toolTitle: text(payload, "tool_title"),
    arguments: payload.arguments ?? {},
    decision: "",
    automatic: false,
    started: false,
    progress: null,
    status: "",
    isError: false,
    result: "",
    resultSize: 0,
    durationMs: 0,
  };
}

function changedCall(
  calls: ToolCallView[],
  callId: string,
  change: (call: ToolCallView) => ToolCallView,
): ToolCallView[] {
  const at = calls.findIndex((call) => call.callId === callId);
  if (at < 0) return calls;
  return calls.map((call, index) => (index === at ? change(call) : call));
}

/**
 * The calls after one run event; the same array when the event is not about
 * a known tool call, so a store write can be skipped.
 */
export function applyToolCallEvent(calls: ToolCallView[], event: RunEvent): ToolCallView[] {
  const payload = event.payload && typeof event.payload === "object" ? event.payload : {};
  const callId = text(payload, "call_id");
  if (callId === "") return calls;
  switch (event.type) {
    case "tool_call_requested":
      if (calls.some((call) => call.callId === callId)) return calls;
      return [...calls, requestedCall(payload)];
    case "tool_call_decided":
      return changedCall(calls, callId, (call) => ({
        ...call,
        decision: text(payload, "decision"),
        automatic: payload.automatic === true,
      }));
    case "tool_call_started":
      return changedCall(calls, callId, (call) => ({ ...call, started: true }));
    case "tool_call_progress":
      return changedCall(calls, callId, (call) => ({
        ...call,
        progress: {
          progress: count(payload, "progress"),
          total: optionalNumber(payload, "total"),
          message: text(payload, "message"),
        },
      }));
    case "tool_call_finished":
      return changedCall(calls, callId, (call) => ({
        ...call,
        status: text(payload, "status") || "failed",
        isError: payload.is_error === true,
        result: text(payload, "result"),
        resultSize: count(payload, "result_size"),
        durationMs: count(payload, "duration_ms"),
        progress: null,
      }));
    default:
      return calls;
  }
}

/** A live call as the backend saves it on the answer, for the answer shown before the history is read again. */
export function toolCallRecordOf(call: ToolCallView): ToolCallRecord {
  return {
    call_id: call.callId,
    step: call.step,
    server_id: call.serverId,
    server_name: call.serverName,
    tool_name: call.toolName,
    tool_title: call.toolTitle,
    arguments: call.arguments,
    decision: call.decision,
    status: call.status,
    is_error: call.isError,
    result: call.result,
    result_size: call.resultSize,
    duration_ms: call.durationMs,
  };
}

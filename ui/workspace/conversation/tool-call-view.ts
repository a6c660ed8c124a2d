import type { ToolCallRecord } from "../../api/tool-records";
import type { ToolCallView } from "../../frame/store/ui-state-fields";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : 0;
}

/**
 * A saved call as the timeline shows it. A saved call is over: one without a
 * status (saved by an older or interrupted run) counts as cancelled.
 */
export function toolCallViewOf(record: Partial<ToolCallRecord>): ToolCallView {
  return {
    callId: text(record.call_id),
    step: count(record.step),
    stepLimit: count(record.step_limit),
    serverId: text(record.server_id),
    serverName: text(record.server_name),
    toolName: text(record.tool_name),
    toolTitle: text(record.tool_title),
    arguments: record.arguments ?? {},
    decision: text(record.decision),
    automatic: false,
    started: true,
    progress: null,
    status: text(record.status) || "cancelled",
    isError: record.is_error === true,
    result: text(record.result),
    resultSize: count(record.result_size),
    durationMs: count(record.duration_ms),
  };
}

import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";
import type { ToolDecision } from "./tool-records";

export interface ToolCallDecisionAnswer {
  call_id: string;
  decision: ToolDecision;
}

/**
 * The person's answer to a call waiting in a live run. A call already decided,
 * or a run that is over, is refused (409) with a message.
 */
export function decideToolCall(runId: string, callId: string, decision: ToolDecision): Promise<ToolCallDecisionAnswer> {
  return request<ToolCallDecisionAnswer>(`/runs/${pathSegment(runId)}/tool-calls/${pathSegment(callId)}/decision`, {
    method: "POST",
    body: jsonBody({ decision }),
  });
}

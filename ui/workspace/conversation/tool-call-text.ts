// The words and figures of a tool call's card.

import { byteSizeText } from "../../frame/shared/byte-size-text";
import type { ToolCallView } from "../../frame/store/ui-state-fields";
import { durationChip } from "./thinking-entries";

export type ToolCallPhase = "pending" | "running" | "completed" | "failed" | "denied" | "cancelled";

export function toolCallPhase(call: ToolCallView): ToolCallPhase {
  switch (call.status) {
    case "completed":
      return call.isError ? "failed" : "completed";
    case "failed":
    case "denied":
    case "cancelled":
      return call.status;
    case "":
      if (call.decision === "deny") return "denied";
      return call.decision === "" ? "pending" : "running";
    default:
      return "failed";
  }
}

export function toolLabel(call: ToolCallView): string {
  return call.toolTitle || call.toolName || "Unnamed tool";
}

/** "Step 2 of 8"; only the step once the limit is no longer known (a saved call). */
export function stepText(call: ToolCallView): string {
  if (call.step <= 0) return "";
  return call.stepLimit > 0 ? `Step ${call.step} of ${call.stepLimit}` : `Step ${call.step}`;
}

/** Arguments as indented JSON; a text that holds JSON is read first. */
export function formattedArguments(value: unknown): string {
  let shown = value;
  if (typeof value === "string") {
    try {
      shown = JSON.parse(value);
    } catch {
      return value;
    }
  }
  return JSON.stringify(shown, null, 2) ?? String(value);
}

export function decisionText(call: ToolCallView): string {
  if (call.decision === "allow_once") return "Allowed once";
  if (call.decision === "allow_chat") return call.automatic ? "Already allowed in this chat" : "Allowed in this chat";
  if (call.decision === "deny") return "Denied";
  return "";
}

const phaseTexts: Record<ToolCallPhase, string> = {
  pending: "Waiting for your approval",
  running: "Running...",
  completed: "Done",
  failed: "Failed",
  denied: "Denied",
  cancelled: "Cancelled",
};

/** The line under the arguments of a decided call: its decision and how it ended. */
export function outcomeText(call: ToolCallView): string {
  const phase = toolCallPhase(call);
  const decision = decisionText(call);
  const parts = phase === "denied" ? ["Denied"] : [decision, phaseTexts[phase]];
  if (phase === "running" && call.progress) parts.push(progressText(call.progress));
  if (phase === "completed" || phase === "failed") parts.push(durationChip(call.durationMs));
  return parts.filter((part) => part !== "").join(" · ");
}

export function progressText(progress: NonNullable<ToolCallView["progress"]>): string {
  const share =
    progress.total !== undefined && progress.total > 0
      ? `${Math.min(100, Math.round((progress.progress / progress.total) * 100))}%`
      : "";
  return [share, progress.message].filter((part) => part !== "").join(" ");
}

/** "Result · 1.2 KB", or "Error · 80 B" for an error result. */
export function resultLabel(call: ToolCallView): string {
  const size = call.resultSize > 0 ? call.resultSize : new TextEncoder().encode(call.result).length;
  return `${call.isError || call.status === "failed" ? "Error" : "Result"} · ${byteSizeText(size)}`;
}

/** Denied and cancelled calls have no result worth showing: the model's note says only that. */
export function showsResult(call: ToolCallView): boolean {
  const phase = toolCallPhase(call);
  return (phase === "completed" || phase === "failed") && call.result !== "";
}

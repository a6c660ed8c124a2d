import type { ToolServerRecord } from "../../api/tool-records";
import type { PillIntent } from "../../frame/shared/pill";

export interface ServerStateText {
  pill: string;
  intent: PillIntent;
}

const states: Record<string, ServerStateText> = {
  stopped: { pill: "Stopped", intent: "neutral" },
  starting: { pill: "Starting", intent: "warn" },
  running: { pill: "Running", intent: "ok" },
  failed: { pill: "Failed", intent: "error" },
};

export function serverStateText(state: string): ServerStateText {
  return Object.hasOwn(states, state) ? states[state] : { pill: state || "Unknown", intent: "neutral" };
}

/** What a server runs, in one line: its command and arguments, or its address. */
export function serverTarget(server: ToolServerRecord): string {
  if (server.built_in) return "Built into Kavri Vude.";
  if (server.transport === "http") return server.url ?? "";
  return [server.command ?? "", ...(server.arguments ?? [])]
    .filter((part) => part !== "")
    .map((part) => (/\s/.test(part) ? `"${part}"` : part))
    .join(" ");
}

/** Whether Start or Stop is the action a server offers now. */
export function offersStop(state: string): boolean {
  return state === "running" || state === "starting";
}

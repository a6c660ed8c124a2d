// The deciding traces of a chat's runs, for the thinking panel.

export interface RunRecordLike {
  run_id?: string;
  mode?: string;
  status?: string;
  vude_model?: string;
  started_at?: string;
  events?: readonly { type?: string; payload?: { text?: unknown } | null }[] | null;
  diagnostics?: { total_duration_ms?: unknown } | null;
}

export interface ThinkingEntry {
  runId: string;
  trace: string;
  status: string;
  model: string;
  startedAt: string;
  durationMs: number | undefined;
  live: boolean;
}

export function decidingTrace(run: RunRecordLike | undefined): string {
  if (!run || !Array.isArray(run.events)) return "";
  let trace = "";
  for (const event of run.events) {
    if (event?.type !== "thinking_token") continue;
    const text = event.payload?.text;
    if (typeof text === "string") trace += text;
  }
  return trace.trim();
}

function durationOf(run: RunRecordLike | undefined): number | undefined {
  const value = run?.diagnostics?.total_duration_ms;
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export interface LiveThinkingInputs {
  /** A chat run is live and active in this chat. */
  liveChatRun: boolean;
  liveRunId: string;
  liveThinking: string;
  shownRun: RunRecordLike | undefined;
  effectiveModel: string;
  now: Date;
}

export function thinkingEntries(runs: readonly RunRecordLike[], live: LiveThinkingInputs): ThinkingEntry[] {
  const entries: ThinkingEntry[] = runs
    .filter((run) => run?.mode === "vude")
    .map((run) => ({
      runId: run.run_id ?? "",
      trace: decidingTrace(run),
      status: run.status ?? "",
      model: run.vude_model ?? "",
      startedAt: run.started_at ?? "",
      durationMs: durationOf(run),
      live: false,
    }))
    .filter((entry) => entry.trace !== "");
  if (!live.liveChatRun) return entries;

  const recordTrace = decidingTrace(live.shownRun);
  const liveTrace = live.liveThinking.length > recordTrace.length ? live.liveThinking.trim() : recordTrace;
  const liveEntry: ThinkingEntry = {
    runId: live.liveRunId,
    trace: liveTrace,
    status: "running",
    model: live.effectiveModel || live.shownRun?.vude_model || "",
    startedAt: live.shownRun?.started_at || live.now.toISOString(),
    durationMs: durationOf(live.shownRun),
    live: true,
  };
  const existing = entries.findIndex((entry) => entry.runId === live.liveRunId);
  if (existing >= 0) {
    entries[existing] = { ...liveEntry, trace: liveEntry.trace || entries[existing].trace };
  } else if (liveEntry.trace !== "") {
    entries.push(liveEntry);
  }
  return entries;
}

const statusLabels: Record<string, string> = {
  completed: "Completed",
  failed: "Failed",
  cancelling: "Stopping",
  queued: "Queued",
  running: "Running",
};

export function runStatusLabel(status: string): string {
  if (Object.hasOwn(statusLabels, status)) return statusLabels[status];
  const words = status.split(/[_\-\s]+/).filter(Boolean);
  if (words.length === 0) return "Trace";
  return words.map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(" ");
}

/** The waiting line's words for a chat run's stage. */
export function chatStageLabel(stage: string): string {
  if (stage === "queued") return "Queued";
  if (stage === "compaction") return "Compacting";
  if (stage === "stopping") return "Stopping";
  if (stage === "waiting_for_approval") return "Waiting for your approval";
  if (stage === "calling_tool") return "Calling a tool";
  return "Deciding";
}

export function compactionStageLabel(stage: string): string {
  if (stage === "queued") return "Compaction queued";
  if (stage === "stopping") return "Stopping compaction";
  return "Compacting older context";
}

export function durationChip(durationMs: number | undefined): string {
  if (typeof durationMs !== "number" || !Number.isFinite(durationMs) || durationMs <= 0) return "";
  if (durationMs < 1000) return `${durationMs} ms`;
  return `${(durationMs / 1000).toFixed(1)} s`;
}

export function startTimeChip(startedAt: string, locale?: string | string[]): string {
  const time = new Date(startedAt);
  if (!startedAt || Number.isNaN(time.getTime())) return "";
  return time.toLocaleString(locale, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

import type { RunRecord } from "../api/run-record";
import { displayTitle } from "../frame/chats/title-rules";
import { runStatusTone } from "./chosen-runs";
import { countText, dayText, durationText, rateText, shortenedPrompt } from "./run-metric-formats";

function metricsOf(run: RunRecord): Array<[label: string, value: string]> {
  const diagnostics = run.diagnostics ?? {};
  return [
    ["First token", durationText(diagnostics.first_token_latency_ms)],
    ["Total", durationText(diagnostics.total_duration_ms)],
    ["Tokens/sec", rateText(diagnostics.output_tokens_per_second_estimate)],
    ["Output tokens", countText(diagnostics.output_tokens_estimate)],
    ["Compaction gain", countText(diagnostics.compaction_gain_tokens_estimate)],
    ["Compactions", countText(diagnostics.compaction_events_count)],
    ["Tool calls", countText(diagnostics.tool_calls)],
    ["Tool time", durationText(diagnostics.tool_time_ms)],
  ];
}

export function RunMetricsCard({ run }: { run: RunRecord }) {
  const title = displayTitle(run.thread_title, run.thread_id);
  const status = typeof run.status === "string" && run.status !== "" ? run.status : "-";
  return (
    <article className="kavri-card kavri-run-card" aria-label={`Run ${title}`} data-run-id={run.run_id}>
      <header className="kavri-run-card-header">
        <div className="kavri-run-card-heading">
          <h3 title={title}>{title}</h3>
          <p className="kavri-muted kavri-model-name">
            {run.vude_model || "Local model"} - {run.mode || "-"}
          </p>
        </div>
        <span className="kavri-pill kavri-status-pill" data-tone={runStatusTone(run.status)}>
          <span className="kavri-status-dot" aria-hidden="true" />
          {status}
        </span>
      </header>
      <dl className="kavri-run-metrics">
        {metricsOf(run).map(([label, value]) => (
          <div key={label} className="kavri-run-metric">
            <dt>{label}</dt>
            <dd className="kavri-selectable">{value}</dd>
          </div>
        ))}
      </dl>
      <footer className="kavri-run-card-foot kavri-muted">
        <span>{dayText(run.started_at)}</span>
        <span className="kavri-selectable">{shortenedPrompt(run.prompt) || "No prompt"}</span>
      </footer>
    </article>
  );
}

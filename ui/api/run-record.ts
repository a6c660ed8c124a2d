import type { RunEvent } from "./run-event";

/** Run metrics computed by the backend; every one may be missing. */
export interface RunDiagnostics {
  first_token_latency_ms?: number;
  total_duration_ms?: number;
  output_tokens_per_second_estimate?: number;
  output_tokens_estimate?: number;
  compaction_gain_tokens_estimate?: number;
  compaction_events_count?: number;
  /** How many tools the run called, and the time those calls took. */
  tool_calls?: number;
  tool_time_ms?: number;
}

export interface RunRecord {
  run_id: string;
  thread_id: string;
  thread_title?: string;
  /** "vude" for an answer to a prompt, "compact" for a compaction. */
  mode: string;
  /** "queued", "running", "cancelling", "completed", "failed" or another value. */
  status: string;
  error?: string;
  vude_model: string;
  temperature?: number | null;
  started_at: string;
  prompt?: string;
  /** The run's events so far, in order. */
  events: RunEvent[];
  diagnostics?: RunDiagnostics;
  compacted_message_count?: number;
  thread_summary?: string;
  detected_context_window?: number;
}

/** Answer to starting a chat run or a compaction. */
export interface RunStartAnswer {
  run_id: string;
}

// Run events: one JSON object {type, payload} each, on a run stream and in
// a run record's `events`. Payload fields are as the backend sent them, so
// every one is optional and the reading code guards it.

export interface StageChangedPayload {
  stage?: string;
}

export interface TextPayload {
  text?: string;
}

export interface ContextCompactedPayload {
  compacted_message_count?: number;
  newly_compacted_message_count?: number;
  thread_summary?: string;
  detected_context_window?: number;
  compaction_reason?: string;
  history_representation_tokens_before_compaction?: number;
  history_representation_tokens_after_compaction?: number;
}

export interface RunFailedPayload {
  error?: string;
}

export interface ToolCallRequestedPayload {
  call_id?: string;
  /** The model turn that asked for it, counted from 1, and how many turns with tools a run may take. */
  step?: number;
  step_limit?: number;
  server_id?: string;
  server_name?: string;
  tool_name?: string;
  tool_title?: string;
  arguments?: unknown;
}

export interface ToolCallDecidedPayload {
  call_id?: string;
  decision?: string;
  /** Allowed without asking, by an earlier "allow_chat" of this chat. */
  automatic?: boolean;
}

export interface ToolCallStartedPayload {
  call_id?: string;
}

export interface ToolCallProgressPayload {
  call_id?: string;
  progress?: number;
  total?: number;
  message?: string;
}

export interface ToolCallFinishedPayload {
  call_id?: string;
  /** "completed", "failed", "denied" or "cancelled". */
  status?: string;
  is_error?: boolean;
  result?: string;
  result_size?: number;
  duration_ms?: number;
}

export interface RunEventPayloads {
  stage_changed: StageChangedPayload;
  thinking_token: TextPayload;
  token: TextPayload;
  context_compacted: ContextCompactedPayload;
  run_completed: Record<string, never>;
  run_failed: RunFailedPayload;
  tool_call_requested: ToolCallRequestedPayload;
  tool_call_decided: ToolCallDecidedPayload;
  tool_call_started: ToolCallStartedPayload;
  tool_call_progress: ToolCallProgressPayload;
  tool_call_finished: ToolCallFinishedPayload;
}

export type KnownRunEventType = keyof RunEventPayloads;

/** Any run event; types outside the catalogue may occur and are ignored. */
export interface RunEvent {
  type: string;
  payload: Record<string, unknown>;
}

export interface KnownRunEvent<Type extends KnownRunEventType> {
  type: Type;
  payload: Partial<RunEventPayloads[Type]>;
}

export const TERMINAL_RUN_EVENT_TYPES: readonly string[] = ["run_completed", "run_failed"];

/** Narrows an event to one catalogue type (the payload is still unchecked data). */
export function isRunEventOfType<Type extends KnownRunEventType>(
  event: RunEvent,
  type: Type,
): event is RunEvent & KnownRunEvent<Type> {
  return event.type === type;
}

/** "run_completed" or "run_failed": the event that ends a run. */
export function isTerminalRunEvent(event: unknown): boolean {
  if (typeof event !== "object" || event === null) return false;
  const type = (event as { type?: unknown }).type;
  return typeof type === "string" && TERMINAL_RUN_EVENT_TYPES.includes(type);
}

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

export interface RunEventPayloads {
  stage_changed: StageChangedPayload;
  thinking_token: TextPayload;
  token: TextPayload;
  context_compacted: ContextCompactedPayload;
  run_completed: Record<string, never>;
  run_failed: RunFailedPayload;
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

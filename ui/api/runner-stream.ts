import { pathSegment } from "./encoding";
import { openEventStream, type CloseStream, type EventStreamOptions } from "./event-stream";

// Fields are as the backend sent them, so the reader still guards each one.
export interface RunnerOutputEvent {
  type: "output";
  /** "stderr" marks standard error. */
  stream?: string;
  chunk?: string;
}

export interface RunnerExitEvent {
  type: "exit";
  code?: number;
  duration_ms?: number;
}

/** One decoded runner event; types other than "output" and "exit" may arrive and are ignored. */
export interface RunnerEvent {
  type?: unknown;
  [field: string]: unknown;
}

export function isRunnerOutputEvent(event: RunnerEvent): event is RunnerEvent & RunnerOutputEvent {
  return event.type === "output";
}

export function isRunnerExitEvent(event: RunnerEvent): event is RunnerEvent & RunnerExitEvent {
  return event.type === "exit";
}

export const RUNNER_STREAM_TEXTS = {
  emptyBody: "Runner stream body was empty.",
  parseFailure: "Failed to parse runner event.",
  disconnected: "Runner stream disconnected.",
} as const;

export function runnerStreamOptions(
  runId: string,
  onEvent: (event: RunnerEvent) => void,
  onFailure: (message: string) => void,
): EventStreamOptions {
  return {
    path: `/runner/stream/${pathSegment(runId)}`,
    texts: RUNNER_STREAM_TEXTS,
    onEvent: (event) => onEvent(event as RunnerEvent),
    onFailure,
  };
}

/** Follows a code-runner run; the runner's own "exit" event says when it ends. */
export function openRunnerStream(
  runId: string,
  onEvent: (event: RunnerEvent) => void,
  onFailure: (message: string) => void,
): CloseStream {
  return openEventStream(runnerStreamOptions(runId, onEvent, onFailure));
}

import { pathSegment } from "./encoding";
import { openEventStream, type CloseStream, type EventStreamOptions } from "./event-stream";

/** Output of the program, as it arrives; "stderr" marks standard error. */
export interface RunnerOutputEvent {
  type: "output";
  stream?: string;
  chunk?: string;
}

export interface RunnerExitEvent {
  type: "exit";
  code?: number;
  duration_ms?: number;
}

/** Events of other types may arrive and are ignored by the runner window. */
export type RunnerEvent = RunnerOutputEvent | RunnerExitEvent | { type?: string };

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

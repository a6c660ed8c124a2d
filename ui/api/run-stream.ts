import { pathSegment } from "./encoding";
import { openEventStream, type CloseStream, type EventStreamOptions } from "./event-stream";
import { isTerminalRunEvent, type RunEvent } from "./run-event";

/** "vude" for a chat run, "compact" for a compaction run. */
export type RunMode = "vude" | "compact";

export const RUN_STREAM_TEXTS = {
  emptyBody: "Kavri stream body was empty.",
  parseFailure: "Failed to parse stream event.",
  disconnected: "Kavri stream disconnected.",
} as const;

export function runStreamOptions(
  mode: RunMode,
  runId: string,
  onEvent: (event: RunEvent) => void,
  onFailure: (message: string) => void,
): EventStreamOptions {
  return {
    path: `/${mode}/stream/${pathSegment(runId)}`,
    texts: RUN_STREAM_TEXTS,
    onEvent: (event) => onEvent(event as RunEvent),
    onFailure,
    isTerminal: isTerminalRunEvent,
  };
}

/**
 * Follows the events of one run in order. A body that ends before
 * "run_completed" or "run_failed" reports "Kavri stream disconnected.".
 */
export function openRunStream(
  mode: RunMode,
  runId: string,
  onEvent: (event: RunEvent) => void,
  onFailure: (message: string) => void,
): CloseStream {
  return openEventStream(runStreamOptions(mode, runId, onEvent, onFailure));
}

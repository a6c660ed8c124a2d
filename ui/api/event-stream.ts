import { blockData, takeCompleteBlocks } from "./event-framing";
import { failureMessage, readErrorMessage } from "./error-contract";
import { baseAddress, discoverRuntime, INSTANCE_TOKEN_HEADER, type BackendRuntime } from "./runtime-discovery";

export const STREAM_RUNTIME_UNAVAILABLE_MESSAGE = "Kavri runtime is unavailable.";

/** The texts a stream reports when no failure carries a message of its own. */
export interface EventStreamTexts {
  emptyBody: string;
  parseFailure: string;
  disconnected: string;
}

export interface EventStreamOptions {
  /** Already encoded path, starting with "/". */
  path: string;
  texts: EventStreamTexts;
  onEvent: (event: unknown) => void;
  onFailure: (message: string) => void;
  /**
   * When given, a body that ends before an event passing this test reports
   * the disconnected text; without it the end of the body reports nothing.
   */
  isTerminal?: (event: unknown) => boolean;
}

/** Stops reading; from then on nothing is delivered or reported. Idempotent. */
export type CloseStream = () => void;

export function openEventStream(options: EventStreamOptions): CloseStream {
  const abort = new AbortController();
  void followEventStream(options, abort.signal);
  return () => abort.abort();
}

/**
 * Reads one stream until its body ends, it fails or the signal fires; the
 * promise settles when reading has stopped. Once the signal has fired
 * nothing more is delivered or reported, the abort's own failure included.
 */
export async function followEventStream(options: EventStreamOptions, signal: AbortSignal): Promise<void> {
  const report = (message: string) => {
    if (!signal.aborted) options.onFailure(message);
  };
  const body = await openStreamBody(options, signal, report);
  if (body) await readEventBlocks(body, options, signal, report);
}

type Report = (message: string) => void;

/** Sends the request; yields the body, or null after reporting why there is none. */
async function openStreamBody(
  options: EventStreamOptions,
  signal: AbortSignal,
  report: Report,
): Promise<ReadableStream<Uint8Array> | null> {
  const { texts } = options;
  let record: BackendRuntime;
  try {
    record = await discoverRuntime();
  } catch (failure) {
    report(failureMessage(failure, STREAM_RUNTIME_UNAVAILABLE_MESSAGE));
    return null;
  }
  if (signal.aborted) return null;

  const headers = new Headers({ Accept: "text/event-stream" });
  if (record.token) headers.set(INSTANCE_TOKEN_HEADER, record.token);
  let response: Response;
  try {
    response = await fetch(`${baseAddress(record)}${options.path}`, { headers, signal });
  } catch (failure) {
    report(failureMessage(failure, texts.disconnected));
    return null;
  }

  if (!response.ok) {
    report(await readErrorMessage(response).catch((failure: unknown) => failureMessage(failure, texts.disconnected)));
    return null;
  }
  if (!response.body) report(texts.emptyBody);
  return response.body;
}

/** Decodes the body as it arrives and delivers each complete block's event. */
async function readEventBlocks(
  body: ReadableStream<Uint8Array>,
  options: EventStreamOptions,
  signal: AbortSignal,
  report: Report,
): Promise<void> {
  const { texts } = options;
  let terminalSeen = false;
  const deliver = (block: string) => {
    if (signal.aborted) return;
    const data = blockData(block);
    if (data === null) return;
    try {
      const event: unknown = JSON.parse(data);
      if (options.isTerminal?.(event)) terminalSeen = true;
      options.onEvent(event);
    } catch (failure) {
      report(failureMessage(failure, texts.parseFailure));
    }
  };

  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  try {
    for (;;) {
      const chunk = await reader.read();
      if (signal.aborted) return;
      // Streaming decode keeps a character cut between chunks until its last byte arrives.
      buffer += chunk.done ? decoder.decode() : decoder.decode(chunk.value, { stream: true });
      const { blocks, rest } = takeCompleteBlocks(buffer);
      buffer = rest;
      blocks.forEach(deliver);
      if (chunk.done) break;
    }
  } catch (failure) {
    report(failureMessage(failure, texts.disconnected));
    return;
  }

  if (buffer.trim() !== "") deliver(buffer);
  if (options.isTerminal && !terminalSeen) report(texts.disconnected);
}

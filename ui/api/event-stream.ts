import { blockData, takeCompleteBlocks } from "./event-framing";
import { failureMessage, readErrorMessage } from "./error-contract";
import { baseAddress, discoverRuntime, INSTANCE_TOKEN_HEADER } from "./runtime-discovery";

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
  const { texts } = options;
  const isClosed = () => signal.aborted;
  const fail = (message: string) => {
    if (!isClosed()) options.onFailure(message);
  };

  let response: Response;
  try {
    const record = await discoverRuntime();
    if (isClosed()) return;
    const headers = new Headers({ Accept: "text/event-stream" });
    if (record.token) headers.set(INSTANCE_TOKEN_HEADER, record.token);
    try {
      response = await fetch(`${baseAddress(record)}${options.path}`, { headers, signal });
    } catch (failure) {
      fail(failureMessage(failure, texts.disconnected));
      return;
    }
  } catch (failure) {
    fail(failureMessage(failure, STREAM_RUNTIME_UNAVAILABLE_MESSAGE));
    return;
  }

  if (!response.ok) {
    let message: string;
    try {
      message = await readErrorMessage(response);
    } catch (failure) {
      message = failureMessage(failure, texts.disconnected);
    }
    fail(message);
    return;
  }
  if (!response.body) {
    fail(texts.emptyBody);
    return;
  }

  let terminalSeen = false;
  const deliver = (block: string) => {
    if (isClosed()) return;
    const data = blockData(block);
    if (data === null) return;
    try {
      const event: unknown = JSON.parse(data);
      if (options.isTerminal?.(event)) terminalSeen = true;
      options.onEvent(event);
    } catch (failure) {
      fail(failureMessage(failure, texts.parseFailure));
    }
  };

  const reader = response.body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  try {
    for (;;) {
      const chunk = await reader.read();
      if (isClosed()) return;
      buffer += chunk.done ? decoder.decode() : decoder.decode(chunk.value, { stream: true });
      const { blocks, rest } = takeCompleteBlocks(buffer);
      buffer = rest;
      blocks.forEach(deliver);
      if (chunk.done) break;
    }
  } catch (failure) {
    fail(failureMessage(failure, texts.disconnected));
    return;
  }

  if (buffer.trim() !== "") deliver(buffer);
  if (options.isTerminal && !terminalSeen) fail(texts.disconnected);
}

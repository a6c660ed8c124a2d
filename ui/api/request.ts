import { BackendRequestError, readErrorMessage } from "./error-contract";
import {
  baseAddress,
  discoverRuntime,
  INSTANCE_TOKEN_HEADER,
  resetRuntimeDiscovery,
  sameRuntime,
  type BackendRuntime,
} from "./runtime-discovery";

/** Whatever the web view's fetch accepts; a body is a JSON text, or a file sent as it is. */
export type RequestOptions = RequestInit;

function requestHeaders(record: BackendRuntime, callerHeaders: HeadersInit | undefined): Headers {
  const headers = new Headers({ "Content-Type": "application/json" });
  if (record.token) headers.set(INSTANCE_TOKEN_HEADER, record.token);
  new Headers(callerHeaders).forEach((value, name) => headers.set(name, value));
  return headers;
}

type AnswerReader<Answer> = (response: Response) => Promise<Answer>;

async function send<Answer>(
  record: BackendRuntime,
  path: string,
  options: RequestOptions,
  read: AnswerReader<Answer>,
): Promise<Answer> {
  const response = await fetch(`${baseAddress(record)}${path}`, {
    ...options,
    headers: requestHeaders(record, options.headers),
  });
  if (!response.ok) {
    throw new BackendRequestError(await readErrorMessage(response), response.status);
  }
  return read(response);
}

// Any failure, reading the answer included, is re-sent once, also for a POST,
// when a fresh discovery shows that the backend has moved to another address
// or token meanwhile.
async function sendWithOneResend<Answer>(
  path: string,
  options: RequestOptions,
  read: AnswerReader<Answer>,
): Promise<Answer> {
  const record = await discoverRuntime();
  try {
    return await send(record, path, options, read);
  } catch (firstFailure) {
    resetRuntimeDiscovery();
    const freshRecord = await discoverRuntime();
    if (sameRuntime(record, freshRecord)) throw firstFailure;
    return send(freshRecord, path, options, read);
  }
}

async function readJson<Answer>(response: Response): Promise<Answer> {
  // "No Content" is a complete answer; any other empty body is still a fault.
  if (response.status === 204) return undefined as Answer;
  return JSON.parse(await response.text()) as Answer;
}

/** Sends one authenticated request to the backend and yields its JSON answer. */
export function request<Answer>(path: string, options: RequestOptions = {}): Promise<Answer> {
  return sendWithOneResend(path, options, readJson<Answer>);
}

/** A file the backend answered with: its bytes and the answer's headers. */
export interface FileAnswer {
  body: Blob;
  headers: Headers;
}

/** Like `request`, for an answer that is a file rather than JSON. */
export function requestFile(path: string, options: RequestOptions = {}): Promise<FileAnswer> {
  return sendWithOneResend(path, options, async (response) => ({
    body: await response.blob(),
    headers: response.headers,
  }));
}

/** A JSON body; fields whose value is undefined are left out, null stays. */
export function jsonBody(fields: Record<string, unknown>): string {
  return JSON.stringify(fields);
}

import { BackendRequestError, readErrorMessage } from "./error-contract";
import {
  baseAddress,
  discoverRuntime,
  INSTANCE_TOKEN_HEADER,
  resetRuntimeDiscovery,
  sameRuntime,
  type BackendRuntime,
} from "./runtime-discovery";

/** Whatever the web view's fetch accepts; a body is a JSON text. */
export type RequestOptions = RequestInit;

function requestHeaders(record: BackendRuntime, callerHeaders: HeadersInit | undefined): Headers {
  const headers = new Headers({ "Content-Type": "application/json" });
  if (record.token) headers.set(INSTANCE_TOKEN_HEADER, record.token);
  new Headers(callerHeaders).forEach((value, name) => headers.set(name, value));
  return headers;
}

async function send<Answer>(record: BackendRuntime, path: string, options: RequestOptions): Promise<Answer> {
  const response = await fetch(`${baseAddress(record)}${path}`, {
    ...options,
    headers: requestHeaders(record, options.headers),
  });
  if (!response.ok) {
    throw new BackendRequestError(await readErrorMessage(response), response.status);
  }
  // "No Content" is a complete answer; any other empty body is still a fault.
  if (response.status === 204) return undefined as Answer;
  return JSON.parse(await response.text()) as Answer;
}

/**
 * Sends one authenticated request to the backend and yields its JSON answer.
 * Any failure is re-sent once, also for a POST, when a fresh discovery shows
 * that the backend has moved to another address or token meanwhile.
 */
export async function request<Answer>(path: string, options: RequestOptions = {}): Promise<Answer> {
  const record = await discoverRuntime();
  try {
    return await send<Answer>(record, path, options);
  } catch (firstFailure) {
    resetRuntimeDiscovery();
    const freshRecord = await discoverRuntime();
    if (sameRuntime(record, freshRecord)) throw firstFailure;
    return send<Answer>(freshRecord, path, options);
  }
}

/** A JSON body; fields whose value is undefined are left out, null stays. */
export function jsonBody(fields: Record<string, unknown>): string {
  return JSON.stringify(fields);
}

// How a failed backend answer becomes one message text.

function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null;
}

function asText(value: unknown): string {
  if (typeof value === "string") return value;
  // Objects and arrays (a list of validation problems, say) read better as
  // JSON than as the default "[object Object]".
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

/** The message of a parsed error body: `detail`, else `error`, else the status text. */
export function messageFromErrorBody(body: unknown, statusText: string): string {
  if (typeof body === "object" && body !== null && !Array.isArray(body)) {
    const fields = body as Record<string, unknown>;
    if (isPresent(fields.detail)) return asText(fields.detail);
    if (isPresent(fields.error)) return asText(fields.error);
  }
  return statusText;
}

/**
 * Reads a non-2xx answer: a JSON body gives its `detail` or `error`, any other
 * body is the message as a whole.
 */
export async function readErrorMessage(response: Response): Promise<string> {
  const text = await response.text();
  const contentType = response.headers.get("Content-Type") ?? "";
  if (!contentType.includes("application/json")) return text;
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    // A body announced as JSON that is not JSON still says something useful.
    return text;
  }
  return messageFromErrorBody(body, response.statusText);
}

/** A backend answer that was not 2xx. */
export class BackendRequestError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = "BackendRequestError";
    this.status = status;
  }
}

/**
 * The message a caller shows for any failure: an error object's message, a
 * plain string itself, else the caller's fallback when no message exists.
 */
export function failureMessage(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === "string" && failure) return failure;
  return fallback;
}

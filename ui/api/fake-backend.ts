// Test stand-ins for the shell's bridge and the backend's HTTP answers.
import { vi } from "vitest";
import type { BackupProgress, BackupRecord } from "./backups";
import type { BridgeCommand } from "./bridge";
import type { ImportAnswer } from "./chat-import";
import type { BackendRuntime } from "./runtime-discovery";

type CommandAnswers = Partial<Record<BridgeCommand, () => Promise<unknown>>>;

/** A bridge answering each command through its handler; others are refused. */
export function installFakeShell(answers: CommandAnswers) {
  const invoke = vi.fn((name: string, _args: Record<string, unknown>) => {
    const answer = answers[name as BridgeCommand];
    return answer ? answer() : Promise.reject(`Unknown command ${name}`);
  });
  window.__KAVRI_BRIDGE__ = { invoke };
  return invoke;
}

export function runtimeRecord(port: number, token = `token-${port}`): BackendRuntime {
  return { host: "127.0.0.1", port, token };
}

export interface SentRequest {
  url: string;
  method: string;
  headers: Headers;
  body: string | null;
  /** A file or blob sent as the body, as it was given. */
  upload: Blob | null;
  signal: AbortSignal | null;
}

type Answer = (request: SentRequest) => Response | Promise<Response>;

/**
 * Replaces fetch. Every request is recorded; `answer` decides the response,
 * throwing to stand for a connection that cannot be made.
 */
export function installFakeFetch(answer: Answer) {
  const sent: SentRequest[] = [];
  const fetchStandIn = vi.fn(async (input: string | URL | Request, init: RequestInit = {}) => {
    const request: SentRequest = {
      url: String(input),
      method: init.method ?? "GET",
      headers: new Headers(init.headers),
      body: typeof init.body === "string" ? init.body : null,
      upload: init.body instanceof Blob ? init.body : null,
      signal: init.signal ?? null,
    };
    sent.push(request);
    return answer(request);
  });
  vi.stubGlobal("fetch", fetchStandIn);
  return sent;
}

export function jsonResponse(body: unknown, status = 200, statusText = "OK"): Response {
  return new Response(JSON.stringify(body), {
    status,
    statusText,
    headers: { "Content-Type": "application/json" },
  });
}

export function refusedConnection(): never {
  throw new TypeError("Failed to fetch");
}

export interface StreamBody {
  chunks: Array<string | Uint8Array>;
  /** Leave the body open after the chunks, as a live stream waiting for more. */
  staysOpen?: boolean;
  /** Break the connection after the chunks. */
  breaksWith?: Error;
}

/**
 * A streamed 200 answer that sends the given chunks. Like the web view's
 * fetch, aborting the request's signal breaks the body being read.
 */
export function streamResponse(body: StreamBody, signal: AbortSignal | null): Response {
  const encoder = new TextEncoder();
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      signal?.addEventListener("abort", () =>
        controller.error(new DOMException("The operation was aborted.", "AbortError")),
      );
      for (const chunk of body.chunks) {
        controller.enqueue(typeof chunk === "string" ? encoder.encode(chunk) : chunk);
      }
      if (body.breaksWith) controller.error(body.breaksWith);
      else if (!body.staysOpen) controller.close();
    },
  });
  return new Response(stream, { status: 200, headers: { "Content-Type": "text/event-stream" } });
}

/** A backup as the backend lists it; the fields a test leaves out get plain values. */
export function backupRecord(fields: Partial<BackupRecord> & { name: string }): BackupRecord {
  return { schema_version: 1, created_at: "2026-12-15T09:30:00Z", size_bytes: 1_000, reason: "manual", ...fields };
}

/**
 * The backups routes over a list the test holds. A started backup runs until
 * the test calls `finishBackup` or `failBackup`; while `refusals` holds a
 * route (e.g. "POST /backups"), its requests get that status and detail instead.
 */
export class FakeBackups {
  folder = "/home/ana/.local/share/kavri-vude/backups";
  backups: BackupRecord[] = [];
  progress: BackupProgress = { state: "idle", progress: 0, detail: null, backup: null };
  refusals = new Map<string, { status: number; detail: string }>();
  restoreCount = 0;

  constructor(backups: BackupRecord[] = []) {
    this.backups = backups;
  }

  setProgress(fraction: number) {
    this.progress = { state: "running", progress: fraction, detail: null, backup: null };
  }

  finishBackup(backup: BackupRecord) {
    this.backups = [backup, ...this.backups];
    this.progress = { state: "done", progress: 1, detail: null, backup };
  }

  failBackup(detail: string) {
    this.progress = { state: "failed", progress: this.progress.progress, detail, backup: null };
  }

  /** The answer to a backups request, or undefined for any other path. */
  answer(method: string, path: string, body: string | null): Response | undefined {
    if (!path.startsWith("/backups")) return undefined;
    const refusal = this.refusals.get(`${method} ${path}`);
    if (refusal) {
      return jsonResponse({ detail: refusal.detail }, refusal.status, "Refused");
    }
    if (method === "GET" && path === "/backups") return jsonResponse({ folder: this.folder, backups: this.backups });
    if (method === "GET" && path === "/backups/progress") return jsonResponse(this.progress);
    if (method === "POST" && path === "/backups") {
      if (this.progress.state === "running") return jsonResponse({ detail: "A backup is already running." }, 409);
      this.setProgress(0);
      return jsonResponse(this.progress, 202, "Accepted");
    }
    if (method === "POST" && path === "/backups/restore") return this.restore(JSON.parse(body ?? "{}").name);
    const name = decodeURIComponent(path.slice("/backups/".length));
    if (method === "DELETE" && this.backups.some((backup) => backup.name === name)) {
      this.backups = this.backups.filter((backup) => backup.name !== name);
      return new Response(null, { status: 204 });
    }
    return jsonResponse({ detail: "No such backup." }, 404, "Not Found");
  }

  private restore(name: unknown): Response {
    const restored = this.backups.find((backup) => backup.name === name);
    if (!restored) return jsonResponse({ detail: "No such backup." }, 404, "Not Found");
    this.restoreCount += 1;
    const safety = backupRecord({ name: `before-restore-${this.restoreCount}.kvbackup`, reason: "restore" });
    this.backups = [safety, ...this.backups];
    return jsonResponse({ restored, safety_backup: safety });
  }
}

/** A file answer as the export route gives it, named in its Content-Disposition. */
export function fileResponse(body: string, fileName: string, contentType = "application/json"): Response {
  return new Response(body, {
    status: 200,
    headers: { "Content-Type": contentType, "Content-Disposition": `attachment; filename="${fileName}"` },
  });
}

/**
 * The export and import routes. Every import is recorded with its query and
 * body; while `refusals` holds a route ("GET /export", "POST /import"), its
 * requests get that status and detail instead.
 */
export class FakeDataTransfer {
  imports: { query: URLSearchParams; upload: Blob | null }[] = [];
  exports: URLSearchParams[] = [];
  refusals = new Map<string, { status: number; detail: string }>();
  counts = { chats_imported: 2, messages_imported: 7 };

  /** The answer to an export or import request, or undefined for any other path. */
  answer(method: string, pathAndQuery: string, upload: Blob | null): Response | undefined {
    const [path, query = ""] = pathAndQuery.split("?");
    if (path !== "/export" && path !== "/import") return undefined;
    const refusal = this.refusals.get(`${method} ${path}`);
    if (refusal) return jsonResponse({ detail: refusal.detail }, refusal.status, "Refused");
    const fields = new URLSearchParams(query);
    if (method === "GET" && path === "/export") {
      this.exports.push(fields);
      const stem = `kavri-vude-${fields.get("user_id") ?? "all-profiles"}`;
      return fields.get("format") === "markdown"
        ? fileResponse("PK", `${stem}.zip`, "application/zip")
        : fileResponse("{}", `${stem}.json`);
    }
    if (method === "POST" && path === "/import") {
      this.imports.push({ query: fields, upload });
      const answer: ImportAnswer = {
        user_id: fields.get("user_id") ?? fields.get("new_profile") ?? "",
        ...this.counts,
      };
      return jsonResponse(answer);
    }
    return jsonResponse({ detail: "Method Not Allowed" }, 405, "Method Not Allowed");
  }
}

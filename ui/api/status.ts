import { queryOptions } from "@tanstack/react-query";
import { request } from "./request";

export interface SecurityFlags {
  sqlite_encrypted_at_rest: boolean;
  vector_store_encrypted_at_rest: boolean;
  run_artifacts_encrypted_at_rest: boolean;
  run_index_encrypted_at_rest: boolean;
}

/** Answer to GET /status; any successful answer means the backend is up. */
export interface StatusRecord {
  ollama_url?: string;
  default_vude_temperature?: number | null;
  vude_temperature?: number | null;
  embed_model?: string;
  runtime_mode?: string;
  product_name?: string;
  security: SecurityFlags;
  /**
   * "upgrading", "starting", "ready" or "failed" (an upgrade of the stored data
   * failed at start-up); absent from backends that answer only once ready.
   */
  startup_phase?: string;
  /** Whole percent of the database upgrade done. */
  startup_progress?: number;
  /** With "failed": what failed, that the data is as it was, and where its backup is. */
  startup_detail?: string;
}

/** Whether the record comes from a backend that serves every operation. */
export function isBackendReady(record: StatusRecord | undefined): boolean {
  if (record === undefined) return false;
  return record.startup_phase === undefined || record.startup_phase === "ready";
}

/** Whether the backend's start failed; it answers, but serves no chats. */
export function hasStartupFailed(record: StatusRecord | undefined): boolean {
  return record?.startup_phase === "failed";
}

/** The backend's own account of a failed start, trimmed; empty when it gives none. */
export function startupFailureDetail(record: StatusRecord | undefined): string {
  const detail = record?.startup_detail;
  return typeof detail === "string" ? detail.trim() : "";
}

/** The upgrade's progress as a whole percent from 0 to 100; 0 when the record gives none. */
export function upgradePercent(record: StatusRecord | undefined): number {
  const progress = record?.startup_progress;
  if (typeof progress !== "number" || !Number.isFinite(progress)) return 0;
  return Math.min(100, Math.max(0, Math.floor(progress)));
}

export function readStatus(): Promise<StatusRecord> {
  return request<StatusRecord>("/status");
}

export const statusKeys = {
  all: ["status"] as const,
};

/** Key and fetcher; the reading screen adds its own freshness and polling. */
export function statusQuery() {
  return queryOptions({ queryKey: statusKeys.all, queryFn: readStatus });
}

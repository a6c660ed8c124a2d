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

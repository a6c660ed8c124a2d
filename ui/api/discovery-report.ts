import { queryOptions } from "@tanstack/react-query";
import { request } from "./request";

export interface GpuRecord {
  name: string;
  /** "dedicated", "integrated", "unknown" or another value. */
  kind: string;
  memory_gb: number | null;
}

export interface RecommendedModelRecord {
  name: string;
  title: string;
  /** "good", "tight", "cpu-only", "too-large", "unavailable" or another value. */
  fit: string;
  installed: boolean;
  pull_command: string;
  /** "vude" marks chat models. */
  kavri_role: string;
  /** "vude", "coding", "embedding", "vision" or another value. */
  use_case: string;
  runtime: string;
}

/** Answer to GET /discovery: the machine, the runtime's readiness and the models that fit. */
export interface DiscoveryReport {
  kavri: {
    /** "ready", "memory-degraded", "runtime-unavailable"; anything else blocks chatting. */
    status: string;
    summary: string;
  };
  system: {
    os: string;
    memory: { total_gb: number };
    gpus: GpuRecord[];
  };
  /** Missing counts as empty. */
  recommended_models?: RecommendedModelRecord[];
}

export function readDiscoveryReport(): Promise<DiscoveryReport> {
  return request<DiscoveryReport>("/discovery");
}

export const discoveryReportKeys = {
  all: ["discovery"] as const,
};

export function discoveryReportQuery() {
  return queryOptions({ queryKey: discoveryReportKeys.all, queryFn: readDiscoveryReport });
}

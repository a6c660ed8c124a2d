import { queryOptions } from "@tanstack/react-query";
import { pathSegment } from "./encoding";
import { request } from "./request";
import type { RunRecord } from "./run-record";

export function readRun(runId: string): Promise<RunRecord> {
  return request<RunRecord>(`/runs/${pathSegment(runId)}`);
}

export const runKeys = {
  all: ["run"] as const,
  ofRun: (runId: string) => ["run", runId] as const,
};

export function runQuery(runId: string) {
  return queryOptions({ queryKey: runKeys.ofRun(runId), queryFn: () => readRun(runId) });
}

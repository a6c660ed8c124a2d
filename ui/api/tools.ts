import { queryOptions } from "@tanstack/react-query";
import { request } from "./request";
import type { ToolCatalogue } from "./tool-records";

/** Every tool server, the built-in one first, with its state and tools; never starts one. */
export function listTools(): Promise<ToolCatalogue> {
  return request<ToolCatalogue>("/tools");
}

export const toolKeys = {
  all: ["tools"] as const,
};

export function toolsQuery() {
  return queryOptions({ queryKey: toolKeys.all, queryFn: listTools });
}

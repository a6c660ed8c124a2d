import { pathSegment } from "./encoding";
import { request } from "./request";
import type { ToolServerRecord } from "./tool-records";

/** Answers the server running with its tools, or failed with its `state_detail`. */
export function startToolServer(serverId: string): Promise<ToolServerRecord> {
  return request<ToolServerRecord>(`/tools/servers/${pathSegment(serverId)}/start`, { method: "POST" });
}

export function stopToolServer(serverId: string): Promise<ToolServerRecord> {
  return request<ToolServerRecord>(`/tools/servers/${pathSegment(serverId)}/stop`, { method: "POST" });
}

import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";
import type { ToolRecord } from "./tool-records";

/** Whether runs may offer this tool to a model; also for the built-in server's tools. */
export function setToolEnabled(serverId: string, toolName: string, enabled: boolean): Promise<ToolRecord> {
  return request<ToolRecord>(`/tools/servers/${pathSegment(serverId)}/tools/${pathSegment(toolName)}`, {
    method: "PUT",
    body: jsonBody({ enabled }),
  });
}

import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";
import type { ToolServerRecord, ToolServerSettings } from "./tool-records";

function settingsBody(settings: ToolServerSettings): string {
  return jsonBody({
    name: settings.name,
    transport: settings.transport,
    command: settings.command,
    arguments: settings.arguments,
    url: settings.url,
    environment: settings.environment,
    network_allowed: settings.network_allowed,
    folders: settings.folders,
  });
}

/** Answers the new server (201); bad settings are refused with a message (422). */
export function addToolServer(settings: ToolServerSettings): Promise<ToolServerRecord> {
  return request<ToolServerRecord>("/tools/servers", { method: "POST", body: settingsBody(settings) });
}

/** A running server is stopped and starts again with these settings when next needed. */
export function updateToolServer(serverId: string, settings: ToolServerSettings): Promise<ToolServerRecord> {
  return request<ToolServerRecord>(`/tools/servers/${pathSegment(serverId)}`, {
    method: "PUT",
    body: settingsBody(settings),
  });
}

export async function deleteToolServer(serverId: string): Promise<void> {
  await request<unknown>(`/tools/servers/${pathSegment(serverId)}`, { method: "DELETE" });
}

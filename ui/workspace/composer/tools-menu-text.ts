import { builtInServerId, type ToolCatalogue } from "../../api/tool-records";

/** "Run code" for a built-in tool, "read_file (Files)" for a server's, in the catalogue's order. */
export function enabledToolNames(catalogue: ToolCatalogue | undefined): string[] {
  const servers = Array.isArray(catalogue?.servers) ? catalogue.servers : [];
  return servers.flatMap((server) =>
    (Array.isArray(server.tools) ? server.tools : [])
      .filter((tool) => tool.enabled)
      .map((tool) => {
        const label = tool.title || tool.name;
        return server.id === builtInServerId ? label : `${label} (${server.name})`;
      }),
  );
}

export interface ToolsNoteInputs {
  supportsTools: boolean;
  loading: boolean;
  failure: string;
  enabledCount: number;
}

/** What the menu says under the switch; the model's lack of tools comes first, as it decides the rest. */
export function toolsNote({ supportsTools, loading, failure, enabledCount }: ToolsNoteInputs): string {
  if (!supportsTools) return "This model can't use tools.";
  if (failure) return failure;
  if (loading) return "Reading the tools...";
  if (enabledCount === 0) return "No tools are enabled. Turn some on in Settings, Connections.";
  return "Each call waits for your approval.";
}

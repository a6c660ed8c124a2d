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
  /** No model is chosen yet, so none can be said to lack tools. */
  modelChosen: boolean;
  supportsTools: boolean;
  loading: boolean;
  failure: string;
  enabledCount: number;
}

/** Why the switch is disabled. */
export function unsupportedReason(modelChosen: boolean): string {
  return modelChosen ? "This model can't use tools." : "Choose a model that can use tools.";
}

/** What the menu says under the switch; the model's lack of tools comes first, as it decides the rest. */
export function toolsNote({ modelChosen, supportsTools, loading, failure, enabledCount }: ToolsNoteInputs): string {
  if (!modelChosen) return unsupportedReason(false);
  if (!supportsTools) return unsupportedReason(true);
  if (failure) return failure;
  if (loading) return "Reading the tools...";
  if (enabledCount === 0) return "No tools are enabled. Turn some on in Settings, Connections.";
  return "Each call waits for your approval.";
}

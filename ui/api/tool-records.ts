// Tool servers and their tools as the backend describes them (GET /tools and
// the answers of every write about them), and a tool call as a chat keeps it.

/** "stdio" starts a program; "http" talks to a server already listening on this machine. */
export type ToolServerTransport = "stdio" | "http";

export type ToolServerState = "stopped" | "starting" | "running" | "failed";

export type FolderAccess = "read_only" | "read_write";

export interface EnvironmentVariable {
  name: string;
  value: string;
}

export interface GrantedFolder {
  path: string;
  access: FolderAccess;
}

export interface ToolRecord {
  name: string;
  /** May be empty; the name stands in for it then. */
  title: string;
  description: string;
  enabled: boolean;
}

/** What the person sets about a server; the body of adding or changing one. */
export interface ToolServerSettings {
  name: string;
  transport: ToolServerTransport;
  command: string;
  arguments: string[];
  url: string;
  environment: EnvironmentVariable[];
  network_allowed: boolean;
  folders: GrantedFolder[];
}

/** The built-in server has only the identity and state fields. */
export interface ToolServerRecord extends Partial<ToolServerSettings> {
  id: string;
  name: string;
  built_in: boolean;
  state: ToolServerState | (string & {});
  /** Human text when the state is "failed". */
  state_detail: string;
  /** As last listed; empty until the server was first started. */
  tools: ToolRecord[];
}

/** Answer to GET /tools; the built-in server comes first. */
export interface ToolCatalogue {
  servers: ToolServerRecord[];
}

export const builtInServerId = "built_in";

export type ToolDecision = "allow_once" | "allow_chat" | "deny";

export type ToolCallStatus = "completed" | "failed" | "denied" | "cancelled";

/** One call of an assistant message's `tool_calls`, in call order. */
export interface ToolCallRecord {
  call_id: string;
  step: number;
  /** The run's limit of model turns with tools; absent in calls saved before it was kept. */
  step_limit?: number;
  server_id: string;
  server_name: string;
  tool_name: string;
  tool_title: string;
  arguments: unknown;
  decision: ToolDecision | (string & {});
  status: ToolCallStatus | (string & {});
  is_error: boolean;
  /** The text the model was given. */
  result: string;
  result_size: number;
  duration_ms: number;
}

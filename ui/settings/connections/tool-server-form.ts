// The Add/Edit server form's values, the first thing wrong with them, and the
// settings they send. The backend checks again and its word is final (a
// folder must exist, say); these checks only save a round trip for the plain
// mistakes.

import type { FolderAccess, ToolServerRecord, ToolServerSettings, ToolServerTransport } from "../../api/tool-records";

export interface FolderDraft {
  path: string;
  access: FolderAccess;
}

export interface ToolServerDraft {
  name: string;
  transport: ToolServerTransport;
  command: string;
  /** One argument a line, kept as typed: spaces and quotes are part of the argument. */
  argumentLines: string;
  url: string;
  environment: { name: string; value: string }[];
  networkAllowed: boolean;
  folders: FolderDraft[];
}

export const emptyDraft: ToolServerDraft = {
  name: "",
  transport: "stdio",
  command: "",
  argumentLines: "",
  url: "",
  environment: [],
  networkAllowed: false,
  folders: [],
};

export function draftOf(server: ToolServerRecord): ToolServerDraft {
  return {
    name: server.name ?? "",
    transport: server.transport === "http" ? "http" : "stdio",
    command: server.command ?? "",
    argumentLines: (server.arguments ?? []).join("\n"),
    url: server.url ?? "",
    environment: (server.environment ?? []).map(({ name, value }) => ({ name, value })),
    networkAllowed: server.network_allowed === true,
    folders: (server.folders ?? []).map(({ path, access }) => ({
      path,
      access: access === "read_write" ? "read_write" : "read_only",
    })),
  };
}

export function argumentsOf(lines: string): string[] {
  return lines.split(/\r?\n/).filter((line) => line.trim() !== "");
}

const loopbackHosts = new Set(["127.0.0.1", "localhost", "[::1]"]);
const variableName = /^[A-Za-z_][A-Za-z0-9_]*$/;

function isLoopbackAddress(text: string): boolean {
  let address: URL;
  try {
    address = new URL(text.trim());
  } catch {
    return false;
  }
  return (address.protocol === "http:" || address.protocol === "https:") && loopbackHosts.has(address.hostname);
}

/** The first problem with the form, in the order the fields appear; empty when it can be sent. */
export function draftProblem(draft: ToolServerDraft): string {
  if (draft.name.trim() === "") return "Give the server a name.";
  if (draft.transport === "stdio" && draft.command.trim() === "") return "Enter the command that starts the server.";
  if (draft.transport === "http" && !isLoopbackAddress(draft.url)) {
    return "Enter an address on this machine, such as http://127.0.0.1:8000/mcp.";
  }
  const namedTwice = new Set<string>();
  for (const variable of draft.environment) {
    if (variable.name === "" && variable.value === "") continue;
    if (!variableName.test(variable.name)) {
      return `"${variable.name}" cannot name an environment variable: use letters, digits and _, not starting with a digit.`;
    }
    if (namedTwice.has(variable.name)) return `The environment variable ${variable.name} is set twice.`;
    namedTwice.add(variable.name);
  }
  for (const folder of draft.folders) {
    if (folder.path.trim() === "") continue;
    if (!folder.path.trim().startsWith("/")) return `"${folder.path}" is not a full path: it must start with /.`;
  }
  return "";
}

/** What the form sends; rows left empty are left out, and a URL-only or command-only field is cleared. */
export function settingsOf(draft: ToolServerDraft): ToolServerSettings {
  const stdio = draft.transport === "stdio";
  return {
    name: draft.name.trim(),
    transport: draft.transport,
    command: stdio ? draft.command.trim() : "",
    arguments: stdio ? argumentsOf(draft.argumentLines) : [],
    url: stdio ? "" : draft.url.trim(),
    environment: stdio ? draft.environment.filter((variable) => variable.name !== "" || variable.value !== "") : [],
    network_allowed: stdio && draft.networkAllowed,
    folders: stdio
      ? draft.folders
          .filter((folder) => folder.path.trim() !== "")
          .map((folder) => ({ path: folder.path.trim(), access: folder.access }))
      : [],
  };
}

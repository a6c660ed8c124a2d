import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { useState } from "react";
import { failureMessage } from "../../api/error-contract";
import { isBackendReady } from "../../api/status";
import { startToolServer, stopToolServer } from "../../api/tool-server-lifecycle";
import { addToolServer, deleteToolServer, updateToolServer } from "../../api/tool-server-writes";
import { setToolEnabled } from "../../api/tool-switch";
import { toolKeys, toolsQuery } from "../../api/tools";
import type { ToolCatalogue, ToolRecord, ToolServerRecord, ToolServerSettings } from "../../api/tool-records";
import { ConfirmationDialog } from "../../frame/shared/confirmation-dialog";
import { FormError } from "../shared/form-error";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import { ToolServerCard } from "./tool-server-card";
import { ToolServerDialog } from "./tool-server-dialog";
import { offersStop } from "./tool-server-texts";
import "../shared/card-list.css";
import "./tools-row.css";

/** The open dialog: adding a server, or editing the one given. */
type Editing = { server: ToolServerRecord | undefined } | null;

const startingPollMs = 1_000;

function withServer(catalogue: ToolCatalogue | undefined, server: ToolServerRecord): ToolCatalogue | undefined {
  if (!catalogue) return catalogue;
  const known = catalogue.servers.some((existing) => existing.id === server.id);
  return {
    ...catalogue,
    servers: known
      ? catalogue.servers.map((existing) => (existing.id === server.id ? server : existing))
      : [...catalogue.servers, server],
  };
}

function withTool(catalogue: ToolCatalogue | undefined, serverId: string, tool: ToolRecord) {
  if (!catalogue) return catalogue;
  return {
    ...catalogue,
    servers: catalogue.servers.map((server) =>
      server.id === serverId
        ? { ...server, tools: server.tools.map((existing) => (existing.name === tool.name ? tool : existing)) }
        : server,
    ),
  };
}

/** "Tools": the tool servers, the built-in one first, with their state, actions and tools. */
export function ToolsRow() {
  const queryClient = useQueryClient();
  const ready = isBackendReady(useSettingsStatus().data);
  const list = useQuery({
    ...toolsQuery(),
    enabled: ready,
    retry: 1,
    refetchOnWindowFocus: false,
    // A server that is starting says how that ended only when asked again.
    refetchInterval: (query) =>
      query.state.data?.servers?.some((server) => server.state === "starting") ? startingPollMs : false,
  });
  const [failure, setFailure] = useState("");
  const [busyServer, setBusyServer] = useState("");
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<ToolServerRecord | null>(null);
  const servers = Array.isArray(list.data?.servers) ? list.data.servers : [];

  const putServer = (server: ToolServerRecord) =>
    queryClient.setQueryData<ToolCatalogue>(toolKeys.all, (catalogue) => withServer(catalogue, server));

  async function startOrStop(server: ToolServerRecord) {
    setFailure("");
    setBusyServer(server.id);
    try {
      putServer(await (offersStop(server.state) ? stopToolServer(server.id) : startToolServer(server.id)));
    } catch (caught) {
      setFailure(failureMessage(caught, "The server could not be started or stopped."));
    } finally {
      setBusyServer("");
    }
  }

  async function switchTool(server: ToolServerRecord, tool: ToolRecord, enabled: boolean) {
    setFailure("");
    try {
      const answer = await setToolEnabled(server.id, tool.name, enabled);
      queryClient.setQueryData<ToolCatalogue>(toolKeys.all, (catalogue) =>
        withTool(catalogue, server.id, { ...tool, ...answer }),
      );
    } catch (caught) {
      setFailure(failureMessage(caught, "The tool could not be switched."));
    }
  }

  async function save(settings: ToolServerSettings) {
    const server = editing?.server;
    putServer(await (server ? updateToolServer(server.id, settings) : addToolServer(settings)));
    void queryClient.invalidateQueries({ queryKey: toolKeys.all });
  }

  async function remove(server: ToolServerRecord) {
    setFailure("");
    try {
      await deleteToolServer(server.id);
    } catch (caught) {
      // Shown under the list; the dialog closes so that the message can be read.
      setFailure(failureMessage(caught, "The server could not be deleted."));
      return;
    }
    queryClient.setQueryData<ToolCatalogue>(toolKeys.all, (catalogue) =>
      catalogue
        ? { ...catalogue, servers: catalogue.servers.filter((existing) => existing.id !== server.id) }
        : catalogue,
    );
  }

  return (
    <SettingsRow
      label="Tools"
      description="Servers whose tools models may call. Each server runs sandboxed, and every call waits for your approval in the chat."
      variant="block"
      control={
        <div className="kavri-tools">
          <div className="kavri-tools-actions">
            <button
              type="button"
              className="kavri-button kavri-button-primary"
              disabled={!ready}
              onClick={() => setEditing({ server: undefined })}
            >
              <Plus size={14} aria-hidden="true" />
              Add server
            </button>
          </div>
          <FormError message={failure} />
          {list.isError ? (
            <FormError message={failureMessage(list.error, "The tool servers could not be read.")} />
          ) : null}
          {servers.length > 0 ? (
            <ul className="kavri-card-list kavri-tool-servers" aria-label="Tool servers">
              {servers.map((server) => (
                <ToolServerCard
                  key={server.id}
                  server={server}
                  busy={busyServer === server.id}
                  onStartOrStop={() => void startOrStop(server)}
                  onEdit={() => setEditing({ server })}
                  onDelete={() => setDeleting(server)}
                  onSwitchTool={(tool, enabled) => void switchTool(server, tool, enabled)}
                />
              ))}
            </ul>
          ) : null}
          <ToolServerDialog
            open={editing !== null}
            server={editing?.server}
            onClose={() => setEditing(null)}
            onSave={save}
          />
          <ConfirmationDialog
            open={deleting !== null}
            onOpenChange={(open) => {
              if (!open) setDeleting(null);
            }}
            title="Delete tool server"
            description={`${deleting?.name ?? ""} and its settings are removed. Chats keep the calls it answered.`}
            confirmLabel="Delete server"
            onConfirm={() => (deleting ? remove(deleting) : Promise.resolve())}
          />
        </div>
      }
    />
  );
}

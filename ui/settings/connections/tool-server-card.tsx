import { Pencil, Play, Square, Trash2 } from "lucide-react";
import type { ToolRecord, ToolServerRecord } from "../../api/tool-records";
import { Pill } from "../../frame/shared/pill";
import { offersStop, serverStateText, serverTarget } from "./tool-server-texts";

export interface ToolServerCardProps {
  server: ToolServerRecord;
  /** A start or stop of this server is under way. */
  busy: boolean;
  onStartOrStop: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onSwitchTool: (tool: ToolRecord, enabled: boolean) => void;
}

function ToolSwitch({
  server,
  tool,
  onSwitch,
}: {
  server: ToolServerRecord;
  tool: ToolRecord;
  onSwitch: (on: boolean) => void;
}) {
  const label = tool.title || tool.name;
  return (
    <li className="kavri-tool-item">
      <label className="kavri-tool-switch">
        <input
          type="checkbox"
          role="switch"
          checked={tool.enabled}
          aria-label={`${label} (${server.name})`}
          onChange={(event) => onSwitch(event.target.checked)}
        />
        <span className="kavri-tool-name">{label}</span>
      </label>
      {tool.description && <span className="kavri-tool-description">{tool.description}</span>}
    </li>
  );
}

/** One tool server: its state, what it runs, its actions and a switch per tool. */
export function ToolServerCard({ server, busy, onStartOrStop, onEdit, onDelete, onSwitchTool }: ToolServerCardProps) {
  const state = serverStateText(server.state);
  const stoppable = offersStop(server.state);
  const tools = Array.isArray(server.tools) ? server.tools : [];
  return (
    <li className="kavri-card kavri-tool-server" aria-label={server.name}>
      <div className="kavri-tool-server-head">
        <div className="kavri-tool-server-text">
          <strong className="kavri-selectable">{server.name}</strong>
          <span className="kavri-tool-server-target kavri-selectable" data-built-in={server.built_in || undefined}>
            {serverTarget(server)}
          </span>
        </div>
        <div className="kavri-tool-server-actions">
          <Pill intent={state.intent}>{state.pill}</Pill>
          {!server.built_in && (
            <>
              <button
                type="button"
                className="kavri-button kavri-button-compact"
                disabled={busy}
                onClick={onStartOrStop}
              >
                {stoppable ? <Square size={14} aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
                {busy ? (stoppable ? "Stopping..." : "Starting...") : stoppable ? "Stop" : "Start"}
              </button>
              <button
                type="button"
                className="kavri-button kavri-button-compact"
                aria-label={`Edit ${server.name}`}
                onClick={onEdit}
              >
                <Pencil size={14} aria-hidden="true" />
                Edit
              </button>
              <button
                type="button"
                className="kavri-button kavri-button-compact kavri-button-danger"
                aria-label={`Delete ${server.name}`}
                onClick={onDelete}
              >
                <Trash2 size={14} aria-hidden="true" />
                Delete
              </button>
            </>
          )}
        </div>
      </div>
      {server.state === "failed" && server.state_detail && (
        <p className="kavri-tool-server-detail kavri-selectable">{server.state_detail}</p>
      )}
      {tools.length > 0 ? (
        <ul className="kavri-tool-list" aria-label={`Tools of ${server.name}`}>
          {tools.map((tool) => (
            <ToolSwitch
              key={tool.name}
              server={server}
              tool={tool}
              onSwitch={(enabled) => onSwitchTool(tool, enabled)}
            />
          ))}
        </ul>
      ) : (
        <p className="kavri-tool-server-empty">
          {server.built_in ? "No tools." : "Its tools are listed once it has started."}
        </p>
      )}
    </li>
  );
}

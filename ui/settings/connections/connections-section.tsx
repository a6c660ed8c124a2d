import { Chip } from "../../frame/shared/chip";
import { Pill } from "../../frame/shared/pill";
import { useModelCatalogue } from "../../frame/status/frame-queries";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import { CodeRunnerRow } from "./code-runner-row";
import { ToolsRow } from "./tools-row";
import "./connections-section.css";

const defaultOllamaAddress = "127.0.0.1:11434";

function nonEmptyText(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

export function ConnectionsSection() {
  const status = useSettingsStatus().data;
  const ollamaOnline = useModelCatalogue().data?.ollama_online === true;
  return (
    <>
      <SettingsRow
        label="Ollama"
        description="Local model runtime. Kavri Vude checks this before opening a new chat."
        control={
          <div className="kavri-connection-state">
            <span className="kavri-connection-address kavri-muted">
              {nonEmptyText(status?.ollama_url, defaultOllamaAddress)}
            </span>
            {ollamaOnline ? <Pill intent="ok">Connected</Pill> : <Pill intent="error">Not running</Pill>}
          </div>
        }
      />
      <SettingsRow
        label="Runtime mode"
        description="Indicates which capabilities the backend has loaded."
        control={<Chip intent="muted">{nonEmptyText(status?.runtime_mode, "unknown")}</Chip>}
      />
      <SettingsRow
        label="Backend"
        description="Local C++ sidecar process (kavri-backend) managed by the desktop shell."
        control={status !== undefined ? <Pill intent="ok">Online</Pill> : <Pill intent="warn">Booting</Pill>}
      />
      <CodeRunnerRow />
      <ToolsRow />
    </>
  );
}

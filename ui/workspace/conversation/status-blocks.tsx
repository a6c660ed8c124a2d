// The blocks around the timeline: waiting line, error banner, idle card and
// the Ollama warning.

import { useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "react-router-dom";
import { modelKeys } from "../../api/models";
import { statusKeys } from "../../api/status";
import { threadKeys } from "../../api/threads";
import { openProfileSettings } from "../../frame/profiles/profile-settings-route";
import { ollamaDownloadAddress } from "../../frame/shared/ollama-download";
import type { WorkspaceStatus } from "../../frame/status/workspace-status";
import { chatStageLabel, compactionStageLabel } from "./thinking-entries";
import "./message-card.css";
import "./compaction-card.css";
import "./status-blocks.css";

const defaultOllamaAddress = "http://127.0.0.1:11434";

interface WaitingLineProps {
  mode: string | null;
  stage: string;
  onOpenThinking: () => void;
}

export function WaitingLine({ mode, stage, onOpenThinking }: WaitingLineProps) {
  if (mode === "compact") {
    return (
      <section className="vude-system-card vude-waiting" aria-live="polite">
        <span className="vude-role-label">SYSTEM</span>
        <span className="vude-waiting-text">{compactionStageLabel(stage)}</span>
      </section>
    );
  }
  const label = chatStageLabel(stage);
  return (
    <article className="vude-message vude-message-assistant vude-waiting" aria-live="polite">
      <header className="vude-message-header">
        <span className="vude-role-label">MODEL</span>
      </header>
      <button
        type="button"
        className={`vude-waiting-text vude-waiting-button${label === "Deciding" ? " vude-waiting-dim" : ""}`}
        onClick={onOpenThinking}
      >
        {label}
      </button>
    </article>
  );
}

export function ErrorBanner({ message }: { message: string }) {
  return (
    <div className="vude-error-banner" role="alert">
      {message}
    </div>
  );
}

interface IdleCardProps {
  status: WorkspaceStatus;
  effectiveModel: string;
}

export function IdleCard({ status, effectiveModel }: IdleCardProps) {
  const navigate = useNavigate();
  const showsModel = status.key === "ready" && effectiveModel !== "";
  return (
    <div className="vude-idle-card">
      <img src="/KavriLogo.png" alt="Kavri Vude" className="vude-idle-logo" />
      <span className="vude-idle-kicker">
        {showsModel ? <span className="kavri-model-name">{effectiveModel}</span> : status.idleKicker}
      </span>
      <h2>{status.idleTitle}</h2>
      <p>{status.idleDescription}</p>
      <div className="vude-idle-actions">
        {status.key === "no-profile" && (
          <button
            type="button"
            className="kavri-button kavri-button-primary"
            onClick={() => openProfileSettings(navigate)}
          >
            Create or pick a profile
          </button>
        )}
        {status.key === "ollama-offline" && (
          <>
            <a className="kavri-button" href={ollamaDownloadAddress} target="_blank" rel="noopener noreferrer">
              Get Ollama
            </a>
            <button type="button" className="kavri-button" onClick={() => navigate("/discovery")}>
              Open Discovery
            </button>
          </>
        )}
        {status.key === "no-local-models" && (
          <button type="button" className="kavri-button kavri-button-primary" onClick={() => navigate("/discovery")}>
            Find a model
          </button>
        )}
        {status.key === "profile-locked" && (
          <button
            type="button"
            className="kavri-button kavri-button-primary"
            onClick={() => openProfileSettings(navigate)}
          >
            Unlock in Settings
          </button>
        )}
      </div>
    </div>
  );
}

export function OllamaWarning({ ollamaUrl }: { ollamaUrl: string | undefined }) {
  const queryClient = useQueryClient();
  const address = ollamaUrl || defaultOllamaAddress;
  function refresh() {
    void Promise.all([
      queryClient.invalidateQueries({ queryKey: statusKeys.all }),
      queryClient.invalidateQueries({ queryKey: modelKeys.all }),
      queryClient.invalidateQueries({ queryKey: threadKeys.all }),
    ]);
  }
  return (
    <div className="vude-warning-banner" role="status">
      <span>
        <strong>Ollama is not running.</strong> Open Ollama on this machine at <strong>{address}</strong>, then refresh
        Kavri.
      </span>
      <button type="button" className="kavri-button kavri-button-compact" onClick={refresh}>
        Refresh
      </button>
    </div>
  );
}

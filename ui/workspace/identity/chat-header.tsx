import { useQueryClient } from "@tanstack/react-query";
import { Check, Lock, Pencil, X } from "lucide-react";
import { useEffect, useState, type KeyboardEvent } from "react";
import type { ExportFormat } from "../../api/chat-export";
import { renameChat } from "../../api/chat-writes";
import { threadKeys } from "../../api/threads";
import { useExportFile } from "../../frame/exports/use-export-file";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import { temperatureText } from "../../frame/chats/temperature";
import { chatTitle, displayTitle, longestChatTitle } from "../../frame/chats/title-rules";
import { ExportMenu, ExportNoticeLine } from "./export-menu";
import "./chat-header.css";

const modelDefaultValue = "model-default";
const temperatureSteps = Array.from({ length: 21 }, (_, step) => temperatureText(step / 10));

function TitleEditor({ chat, onClose }: { chat: WorkspaceChat; onClose: () => void }) {
  const queryClient = useQueryClient();
  const [text, setText] = useState(chat.title);

  async function save() {
    const title = text.trim();
    const store = useUiStateStore.getState();
    if (!chat.chatHasHistory) {
      store.setCurrentThreadTitle(title);
      setText(title);
      onClose();
      return;
    }
    try {
      const renamed = await renameChat(chat.userId, chat.threadId, title || displayTitle(chat.title, chat.threadId));
      store.setCurrentThreadTitle(chatTitle(renamed.title, renamed.thread_id));
      onClose();
      void queryClient.invalidateQueries({ queryKey: threadKeys.ofProfile(chat.userId) });
    } catch {
      // The editor stays open with the typed text; nothing is shown.
    }
  }

  function cancel() {
    setText(chat.title);
    onClose();
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "Enter") {
      event.preventDefault();
      void save();
    } else if (event.key === "Escape") {
      event.preventDefault();
      cancel();
    }
  }

  return (
    <div className="vude-title-editor">
      <input
        className="kavri-input"
        placeholder="Vude title"
        maxLength={longestChatTitle}
        value={text}
        autoFocus
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <button
        type="button"
        className="kavri-button kavri-button-compact"
        aria-label="Save title"
        onClick={() => void save()}
      >
        <Check size={14} aria-hidden />
      </button>
      <button type="button" className="kavri-button kavri-button-compact" aria-label="Cancel" onClick={cancel}>
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}

function LockChip({ text, tooltip, className = "" }: { text: string; tooltip: string; className?: string }) {
  return (
    <span className={`vude-lock-chip ${className}`.trim()} title={tooltip}>
      <Lock size={12} aria-hidden />
      {text}
    </span>
  );
}

function ModelGroup({ chat }: { chat: WorkspaceChat }) {
  const noModels = chat.installedModels.length === 0;
  return (
    <label className="vude-setting-group">
      <span className="vude-setting-label">Model</span>
      {chat.lockedModel ? (
        <LockChip
          text={chat.lockedModel}
          tooltip="This chat already started with this model."
          className="kavri-model-name"
        />
      ) : (
        <select
          className="vude-select kavri-model-name"
          value={chat.effectiveModel}
          disabled={noModels}
          onChange={(event) => useUiStateStore.getState().setDraftThreadModel(event.target.value)}
        >
          {noModels ? (
            <option value="">No model available</option>
          ) : (
            <>
              {chat.effectiveModel === "" && (
                <option value="" disabled>
                  Choose model
                </option>
              )}
              {chat.installedModels.map((model) => (
                <option key={model} value={model}>
                  {model}
                </option>
              ))}
            </>
          )}
        </select>
      )}
    </label>
  );
}

function TemperatureGroup({ chat }: { chat: WorkspaceChat }) {
  const temperature = chat.effectiveTemperature;
  function choose(value: string) {
    const number = value === modelDefaultValue ? Number.NaN : Number(value);
    useUiStateStore.getState().setDraftThreadTemperature(Number.isFinite(number) ? Math.round(number * 10) / 10 : null);
  }
  return (
    <label className="vude-setting-group">
      <span className="vude-setting-label">Temp</span>
      {chat.chatHasHistory ? (
        <LockChip
          text={temperature === null ? "Model setting" : temperatureText(temperature)}
          tooltip="This chat already started with this temperature."
        />
      ) : (
        <select
          className="vude-select"
          value={temperature === null ? modelDefaultValue : temperatureText(temperature)}
          disabled={chat.installedModels.length === 0}
          onChange={(event) => choose(event.target.value)}
        >
          <option value={modelDefaultValue}>Model setting</option>
          {temperatureSteps.map((step) => (
            <option key={step} value={step}>
              {step}
            </option>
          ))}
        </select>
      )}
    </label>
  );
}

export function ChatHeader({ chat }: { chat: WorkspaceChat }) {
  const [editing, setEditing] = useState(false);
  // Without a profile there is no chat of one's own to rename.
  const canRename = chat.userId !== "";
  // A new current title closes the editor; the field takes it on its next opening.
  useEffect(() => setEditing(false), [chat.title]);
  const exporter = useExportFile();
  const { dismiss } = exporter;
  // How another chat's export ended is no news about this one.
  useEffect(() => dismiss(), [chat.userId, chat.threadId, dismiss]);
  const exportChat = (format: ExportFormat) =>
    void exporter.save({ format, userId: chat.userId, threadId: chat.threadId, chatTitle: chat.title });

  return (
    <header className="vude-header">
      <div className="vude-header-title">
        {editing && canRename ? (
          <TitleEditor chat={chat} onClose={() => setEditing(false)} />
        ) : (
          <div className="vude-title-row">
            <h1>{displayTitle(chat.title, chat.threadId)}</h1>
            <button
              type="button"
              className="vude-icon-button"
              aria-label="Edit chat title"
              disabled={!canRename}
              onClick={() => setEditing(true)}
            >
              <Pencil size={14} aria-hidden />
            </button>
          </div>
        )}
        <p className="vude-header-summary">{chat.status.headerSummary}</p>
        <ExportNoticeLine notice={exporter.notice} />
      </div>
      <div className="vude-header-settings">
        <ModelGroup chat={chat} />
        <TemperatureGroup chat={chat} />
        <ExportMenu chat={chat} saving={exporter.saving} onExport={exportChat} />
      </div>
    </header>
  );
}

import * as Dialog from "@radix-ui/react-dialog";
import { useLayoutEffect, useRef, useState, type FormEvent } from "react";
import { failureMessage } from "../../api/error-contract";
import type { ToolServerRecord, ToolServerSettings, ToolServerTransport } from "../../api/tool-records";
import { focusedElement, returnFocusTo } from "../../frame/shared/focus-return";
import { ChoiceButtons } from "../shared/choice-buttons";
import { FormError } from "../shared/form-error";
import { draftOf, draftProblem, emptyDraft, settingsOf, type ToolServerDraft } from "./tool-server-form";
import { EnvironmentRows, FolderRows } from "./tool-server-rows";
import "../../frame/shared/confirmation-dialog.css";

const transportChoices: readonly { value: ToolServerTransport; label: string }[] = [
  { value: "stdio", label: "Command" },
  { value: "http", label: "URL on this machine" },
];

export interface ToolServerDialogProps {
  /** The server to change; undefined adds a new one. */
  server: ToolServerRecord | undefined;
  onClose: () => void;
  /** Sends the settings; a rejection's message is shown in the dialog, which stays open. */
  onSave: (settings: ToolServerSettings) => Promise<unknown>;
}

function ToolServerForm({ server, onClose, onSave }: ToolServerDialogProps) {
  const [draft, setDraft] = useState<ToolServerDraft>(() => (server ? draftOf(server) : emptyDraft));
  const [problem, setProblem] = useState("");
  const [saving, setSaving] = useState(false);
  const change = (fields: Partial<ToolServerDraft>) => setDraft((current) => ({ ...current, ...fields }));

  async function save(event: FormEvent) {
    event.preventDefault();
    if (saving) return;
    const found = draftProblem(draft);
    setProblem(found);
    if (found) return;
    setSaving(true);
    try {
      await onSave(settingsOf(draft));
      onClose();
    } catch (failure) {
      setProblem(failureMessage(failure, "The server could not be saved."));
      setSaving(false);
    }
  }

  return (
    <form className="kavri-tool-form" onSubmit={save} noValidate>
      <label className="kavri-tool-form-field">
        <span>Name</span>
        <input
          className="kavri-input"
          value={draft.name}
          placeholder="Files"
          onChange={(event) => change({ name: event.target.value })}
          autoComplete="off"
        />
      </label>
      <div className="kavri-tool-form-field">
        <span aria-hidden="true">Kind</span>
        <ChoiceButtons
          label="Kind"
          choices={transportChoices}
          value={draft.transport}
          onChoose={(transport) => change({ transport })}
        />
      </div>
      {draft.transport === "stdio" ? (
        <>
          <label className="kavri-tool-form-field">
            <span>Command</span>
            <input
              className="kavri-input kavri-tool-form-mono"
              value={draft.command}
              placeholder="npx"
              onChange={(event) => change({ command: event.target.value })}
              autoComplete="off"
              spellCheck={false}
            />
          </label>
          <label className="kavri-tool-form-field">
            <span>Arguments, one per line</span>
            <textarea
              className="kavri-tool-form-mono"
              rows={3}
              value={draft.argumentLines}
              placeholder={"-y\n@modelcontextprotocol/server-filesystem"}
              onChange={(event) => change({ argumentLines: event.target.value })}
              spellCheck={false}
            />
          </label>
          <EnvironmentRows rows={draft.environment} onChange={(environment) => change({ environment })} />
          <div className="kavri-tool-form-field">
            <label className="kavri-tool-form-check">
              <input
                type="checkbox"
                checked={draft.networkAllowed}
                aria-describedby="kavri-tool-network-note"
                onChange={(event) => change({ networkAllowed: event.target.checked })}
              />
              Allow network
            </label>
            <p
              id="kavri-tool-network-note"
              className="kavri-tool-form-note"
              data-warning={draft.networkAllowed ? "true" : undefined}
            >
              {draft.networkAllowed
                ? "This server can reach the internet and send anything it can read to anyone. Allow it only for a server you trust."
                : "Off: the server cannot reach the network."}
            </p>
          </div>
          <FolderRows rows={draft.folders} onChange={(folders) => change({ folders })} />
        </>
      ) : (
        <label className="kavri-tool-form-field">
          <span>URL</span>
          <input
            className="kavri-input kavri-tool-form-mono"
            value={draft.url}
            placeholder="http://127.0.0.1:8000/mcp"
            onChange={(event) => change({ url: event.target.value })}
            autoComplete="off"
            spellCheck={false}
          />
        </label>
      )}
      <FormError message={problem} />
      <div className="kavri-dialog-actions">
        <Dialog.Close asChild>
          <button type="button" className="kavri-button">
            Cancel
          </button>
        </Dialog.Close>
        <button type="submit" className="kavri-button kavri-button-primary" disabled={saving}>
          {saving ? "Saving..." : server ? "Save changes" : "Add server"}
        </button>
      </div>
    </form>
  );
}

/** Add a tool server or change one, in the app's dialog; the form starts afresh each time it opens. */
export function ToolServerDialog(props: ToolServerDialogProps & { open: boolean }) {
  const { open, server, onClose } = props;
  const opener = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (open) opener.current = focusedElement();
  }, [open]);

  return (
    <Dialog.Root open={open} onOpenChange={(next) => (next ? undefined : onClose())}>
      <Dialog.Portal>
        <Dialog.Overlay className="kavri-dialog-overlay" />
        <Dialog.Content
          className="kavri-dialog kavri-panel kavri-tool-server-dialog"
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            returnFocusTo(opener.current);
          }}
        >
          <Dialog.Title className="kavri-dialog-title">{server ? `Edit ${server.name}` : "Add server"}</Dialog.Title>
          <Dialog.Description className="kavri-dialog-description">
            A tool server gives models tools to call. Each call waits for your approval in the chat.
          </Dialog.Description>
          {open && <ToolServerForm {...props} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

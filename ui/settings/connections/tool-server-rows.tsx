import { Plus, X } from "lucide-react";
import type { FolderAccess } from "../../api/tool-records";
import type { FolderDraft, ToolServerDraft } from "./tool-server-form";

type Variables = ToolServerDraft["environment"];

function replaced<Row>(rows: readonly Row[], at: number, row: Row): Row[] {
  return rows.map((existing, index) => (index === at ? row : existing));
}

function without<Row>(rows: readonly Row[], at: number): Row[] {
  return rows.filter((_, index) => index !== at);
}

function RemoveRowButton({ label, onRemove }: { label: string; onRemove: () => void }) {
  return (
    <button type="button" className="kavri-button kavri-button-compact" aria-label={label} onClick={onRemove}>
      <X size={14} aria-hidden="true" />
    </button>
  );
}

function AddRowButton({ text, onAdd }: { text: string; onAdd: () => void }) {
  return (
    <button type="button" className="kavri-button kavri-button-compact kavri-tool-form-add" onClick={onAdd}>
      <Plus size={14} aria-hidden="true" />
      {text}
    </button>
  );
}

export function EnvironmentRows({ rows, onChange }: { rows: Variables; onChange: (rows: Variables) => void }) {
  return (
    <fieldset className="kavri-tool-form-rows">
      <legend>Environment variables</legend>
      {rows.map((row, index) => (
        <div className="kavri-tool-form-row" key={index}>
          <input
            className="kavri-input"
            aria-label={`Name of variable ${index + 1}`}
            placeholder="NAME"
            value={row.name}
            onChange={(event) => onChange(replaced(rows, index, { ...row, name: event.target.value }))}
            autoComplete="off"
            spellCheck={false}
          />
          <input
            className="kavri-input"
            aria-label={`Value of variable ${index + 1}`}
            placeholder="value"
            value={row.value}
            onChange={(event) => onChange(replaced(rows, index, { ...row, value: event.target.value }))}
            autoComplete="off"
            spellCheck={false}
          />
          <RemoveRowButton label={`Remove variable ${index + 1}`} onRemove={() => onChange(without(rows, index))} />
        </div>
      ))}
      <AddRowButton text="Add variable" onAdd={() => onChange([...rows, { name: "", value: "" }])} />
    </fieldset>
  );
}

const accessChoices: readonly { value: FolderAccess; label: string }[] = [
  { value: "read_only", label: "Read only" },
  { value: "read_write", label: "Read and write" },
];

export function FolderRows({ rows, onChange }: { rows: FolderDraft[]; onChange: (rows: FolderDraft[]) => void }) {
  return (
    <fieldset className="kavri-tool-form-rows" aria-describedby="kavri-tool-folders-note">
      <legend>Folders the server may see</legend>
      <p id="kavri-tool-folders-note" className="kavri-tool-form-note">
        The server sees none of your own files, your home folder included, except the folders listed here.
      </p>
      {rows.map((row, index) => (
        <div className="kavri-tool-form-row" key={index}>
          <input
            className="kavri-input"
            aria-label={`Folder ${index + 1}`}
            placeholder="/home/you/Documents/project"
            value={row.path}
            onChange={(event) => onChange(replaced(rows, index, { ...row, path: event.target.value }))}
            autoComplete="off"
            spellCheck={false}
          />
          <select
            aria-label={`Access to folder ${index + 1}`}
            value={row.access}
            onChange={(event) =>
              onChange(replaced(rows, index, { ...row, access: event.target.value as FolderAccess }))
            }
          >
            {accessChoices.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
          <RemoveRowButton label={`Remove folder ${index + 1}`} onRemove={() => onChange(without(rows, index))} />
        </div>
      ))}
      <AddRowButton text="Add folder" onAdd={() => onChange([...rows, { path: "", access: "read_only" }])} />
    </fieldset>
  );
}

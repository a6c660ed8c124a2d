import { RotateCcw, Trash2 } from "lucide-react";
import type { BackupRecord } from "../../api/backups";
import { backupDateText, backupReasonText, backupSizeText } from "./backup-texts";

export interface BackupCardProps {
  backup: BackupRecord;
  onRestore: () => void;
  onDelete: () => void;
}

export function BackupCard({ backup, onRestore, onDelete }: BackupCardProps) {
  const date = backupDateText(backup.created_at);
  const size = backupSizeText(backup.size_bytes);
  return (
    <li className="kavri-card kavri-backup-card">
      <div className="kavri-backup-card-text">
        <strong className="kavri-backup-date">{date}</strong>
        <span className="kavri-backup-facts">
          {backupReasonText(backup.reason)}
          {size ? ` · ${size}` : ""}
        </span>
        <span className="kavri-backup-name kavri-selectable">{backup.name}</span>
      </div>
      <div className="kavri-backup-card-actions">
        <button
          type="button"
          className="kavri-button kavri-button-compact"
          aria-label={`Restore backup from ${date}`}
          onClick={onRestore}
        >
          <RotateCcw size={14} aria-hidden="true" />
          Restore
        </button>
        <button
          type="button"
          className="kavri-button kavri-button-compact kavri-button-danger"
          aria-label={`Delete backup from ${date}`}
          onClick={onDelete}
        >
          <Trash2 size={14} aria-hidden="true" />
          Delete
        </button>
      </div>
    </li>
  );
}

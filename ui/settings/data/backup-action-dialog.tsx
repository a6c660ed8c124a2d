import type { BackupRecord } from "../../api/backups";
import { ConfirmationDialog } from "../../frame/shared/confirmation-dialog";
import { backupDateText } from "./backup-texts";

/** A restore or a delete waiting for the user's word. */
export interface PendingBackupAction {
  kind: "restore" | "delete";
  backup: BackupRecord;
}

export interface BackupActionDialogProps {
  action: PendingBackupAction | null;
  onClose: () => void;
  onConfirm: (action: PendingBackupAction) => Promise<void>;
}

function dialogTexts(action: PendingBackupAction | null) {
  const date = action ? backupDateText(action.backup.created_at) : "";
  if (action?.kind === "delete") {
    return {
      title: "Delete backup",
      description: `The backup from ${date} is removed from this device. Your current data stays as it is.`,
      confirmLabel: "Delete backup",
    };
  }
  return {
    title: "Restore backup",
    description: `Kavri Vude first backs up your current data, then shows the chats of the backup from ${date}.`,
    confirmLabel: "Restore backup",
  };
}

export function BackupActionDialog({ action, onClose, onConfirm }: BackupActionDialogProps) {
  return (
    <ConfirmationDialog
      open={action !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
      {...dialogTexts(action)}
      onConfirm={() => (action ? onConfirm(action) : Promise.resolve())}
    />
  );
}

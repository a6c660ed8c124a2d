import { useQuery, useQueryClient } from "@tanstack/react-query";
import { DatabaseBackup } from "lucide-react";
import { useState } from "react";
import { backupKeys, backupsQuery, deleteBackup, restoreBackup } from "../../api/backups";
import { failureMessage } from "../../api/error-contract";
import { isBackendReady } from "../../api/status";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { FormError } from "../shared/form-error";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import { BackupActionDialog, type PendingBackupAction } from "./backup-action-dialog";
import { BackupCard } from "./backup-card";
import { BackupNoticeLine, type BackupNotice } from "./backup-notice";
import { BackupProgressBar } from "./backup-progress-bar";
import { namedBackups } from "./backup-texts";
import { useBackupRun } from "./use-backup-run";
import "../shared/card-list.css";
import "./backups-row.css";

/**
 * "Backups": make one now, restore one or delete one. A backend whose start
 * failed still lists them, since restoring one may be the way back.
 */
export function BackupsRow() {
  const queryClient = useQueryClient();
  const status = useSettingsStatus().data;
  const backendServes = isBackendReady(status) || status?.startup_phase === "failed";
  const [notice, setNotice] = useState<BackupNotice | null>(null);
  const [pending, setPending] = useState<PendingBackupAction | null>(null);

  const list = useQuery({ ...backupsQuery(), enabled: backendServes, retry: 1, refetchOnWindowFocus: false });
  const run = useBackupRun(backendServes, setNotice);
  const backups = namedBackups(list.data?.backups);

  const confirm = async ({ kind, backup }: PendingBackupAction) => {
    setNotice(null);
    try {
      if (kind === "delete") {
        await deleteBackup(backup.name);
        void queryClient.invalidateQueries({ queryKey: backupKeys.list });
        return;
      }
      const answer = await restoreBackup(backup.name);
      // Every chat, profile and memory may differ now, and the open chat may not exist.
      const store = useUiStateStore.getState();
      store.setCurrentThreadId("main");
      store.setCurrentThreadTitle("main");
      void queryClient.invalidateQueries();
      setNotice({
        tone: "success",
        text: `Restored. Your data from before is kept as ${answer.safety_backup.name}.`,
      });
    } catch (failure) {
      // Shown under the list; the dialog closes so that the message can be read.
      const fallback = kind === "delete" ? "The backup could not be deleted." : "The restore failed.";
      setNotice({ tone: "failure", text: failureMessage(failure, fallback) });
    }
  };

  return (
    <SettingsRow
      label="Backups"
      description="Copies of all local data on this device. Kavri Vude also makes one before each upgrade."
      variant="block"
      control={
        <div className="kavri-backups">
          <div className="kavri-backups-actions">
            <button
              type="button"
              className="kavri-button kavri-button-primary"
              disabled={!backendServes || run.running || run.starting}
              onClick={run.start}
            >
              <DatabaseBackup size={14} aria-hidden="true" />
              Back up now
            </button>
          </div>
          {run.running ? <BackupProgressBar progress={run.progress} /> : null}
          <BackupNoticeLine notice={notice} />
          {list.isError ? <FormError message={failureMessage(list.error, "The backups could not be read.")} /> : null}
          {list.data === undefined ? null : backups.length === 0 ? (
            <p className="kavri-backups-empty">No backups yet.</p>
          ) : (
            <ul className="kavri-card-list kavri-backup-list" aria-label="Backups">
              {backups.map((backup) => (
                <BackupCard
                  key={backup.name}
                  backup={backup}
                  onRestore={() => setPending({ kind: "restore", backup })}
                  onDelete={() => setPending({ kind: "delete", backup })}
                />
              ))}
            </ul>
          )}
          {typeof list.data?.folder === "string" && list.data.folder !== "" ? (
            <p className="kavri-backups-folder">
              Kept in <span className="kavri-backups-path kavri-selectable">{list.data.folder}</span>
            </p>
          ) : null}
          <BackupActionDialog action={pending} onClose={() => setPending(null)} onConfirm={confirm} />
        </div>
      }
    />
  );
}

import { backupPercent } from "./backup-texts";

export function BackupProgressBar({ progress }: { progress: unknown }) {
  const percent = backupPercent(progress);
  return (
    <div className="kavri-backups-progress">
      <div
        className="kavri-backups-bar"
        role="progressbar"
        aria-label="Backup progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className="kavri-backups-bar-fill" style={{ width: `${percent}%` }} />
      </div>
      <span className="kavri-backups-percent">Backing up... {percent}%</span>
    </div>
  );
}

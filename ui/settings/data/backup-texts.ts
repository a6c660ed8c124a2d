// How a backup reads in the Data section: when it was made, its size and what made it.
import type { BackupRecord } from "../../api/backups";
import { byteSizeText } from "../../frame/shared/byte-size-text";

const reasonTexts: Record<string, string> = {
  upgrade: "Before an upgrade",
  manual: "Made by hand",
  restore: "Before a restore",
};

/** What made the backup; a reason this version does not know reads plainly as a backup. */
export function backupReasonText(reason: unknown): string {
  return (typeof reason === "string" && reasonTexts[reason]) || "Backup";
}

/**
 * The backend's UTC time in the user's locale and time zone, as a date and a
 * time of day; a time that does not parse is shown as the backend wrote it.
 */
export function backupDateText(createdAt: unknown, locale?: string, timeZone?: string): string {
  if (typeof createdAt !== "string") return "";
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  return new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short", timeZone }).format(date);
}

export function backupSizeText(sizeBytes: unknown): string {
  return typeof sizeBytes === "number" && Number.isFinite(sizeBytes) && sizeBytes >= 0 ? byteSizeText(sizeBytes) : "";
}

/** Whole percent of a progress from 0 to 1; 100 only once the backend says so. */
export function backupPercent(progress: unknown): number {
  if (typeof progress !== "number" || !Number.isFinite(progress)) return 0;
  return Math.min(100, Math.max(0, Math.floor(progress * 100)));
}

/** The list as received, without records that have no name to act on. */
export function namedBackups(backups: unknown): BackupRecord[] {
  if (!Array.isArray(backups)) return [];
  return backups.filter(
    (backup): backup is BackupRecord =>
      typeof backup === "object" && backup !== null && typeof backup.name === "string" && backup.name !== "",
  );
}

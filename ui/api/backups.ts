import { queryOptions } from "@tanstack/react-query";
import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";

/** "upgrade": made before an upgrade; "manual": asked for; "restore": the copy taken before a restore. */
export type BackupReason = "upgrade" | "manual" | "restore";

export interface BackupRecord {
  name: string;
  schema_version: number;
  /** ISO-8601, in UTC. */
  created_at: string;
  size_bytes: number;
  reason: BackupReason;
}

export interface BackupList {
  /** Absolute path of the folder that holds the backups. */
  folder: string;
  /** Newest first. */
  backups: BackupRecord[];
}

export type BackupState = "idle" | "running" | "done" | "failed";

export interface BackupProgress {
  state: BackupState;
  /** From 0 to 1. */
  progress: number;
  detail: string | null;
  /** The finished backup, once `state` is "done". */
  backup: BackupRecord | null;
}

export interface RestoreAnswer {
  restored: BackupRecord;
  /** The copy of the data as it was just before the restore. */
  safety_backup: BackupRecord;
}

export const backupKeys = {
  all: ["backups"] as const,
  list: ["backups", "list"] as const,
  progress: ["backups", "progress"] as const,
};

export function listBackups(): Promise<BackupList> {
  return request<BackupList>("/backups");
}

export function backupsQuery() {
  return queryOptions({ queryKey: backupKeys.list, queryFn: listBackups });
}

export function readBackupProgress(): Promise<BackupProgress> {
  return request<BackupProgress>("/backups/progress");
}

export function backupProgressQuery() {
  return queryOptions({ queryKey: backupKeys.progress, queryFn: readBackupProgress });
}

/** Starts a backup; it runs on in the backend and reports through the progress read. */
export function startBackup(): Promise<BackupProgress> {
  return request<BackupProgress>("/backups", { method: "POST" });
}

/** Backs up the current data, then puts the named backup in its place. */
export function restoreBackup(name: string): Promise<RestoreAnswer> {
  return request<RestoreAnswer>("/backups/restore", { method: "POST", body: jsonBody({ name }) });
}

export async function deleteBackup(name: string): Promise<void> {
  await request<unknown>(`/backups/${pathSegment(name)}`, { method: "DELETE" });
}

import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { backupKeys, backupProgressQuery, startBackup, type BackupProgress } from "../../api/backups";
import { failureMessage } from "../../api/error-contract";
import type { BackupNotice } from "./backup-notice";

const backupPollMs = 500;

/** How often the progress is read again: every 500 ms while a backup runs, else never. */
export function backupProgressInterval(progress: BackupProgress | undefined): number | false {
  return progress?.state === "running" ? backupPollMs : false;
}

/**
 * "Back up now" and the progress of the backup it starts. The progress is
 * read once when the section opens, so a backup still running from earlier
 * shows its bar, and then only while one runs. Only the end of a backup seen
 * running here is reported: an old failure is not news.
 */
export function useBackupRun(enabled: boolean, onNotice: (notice: BackupNotice | null) => void) {
  const queryClient = useQueryClient();
  const seenRunning = useRef(false);
  const progress = useQuery({
    ...backupProgressQuery(),
    enabled,
    retry: 1,
    refetchOnWindowFocus: false,
    refetchInterval: (query) => backupProgressInterval(query.state.data),
  });

  const start = useMutation({
    mutationFn: startBackup,
    onMutate: async () => {
      onNotice(null);
      seenRunning.current = true;
      // A read that left before the start would answer "idle" and end the polling.
      await queryClient.cancelQueries({ queryKey: backupKeys.progress });
    },
    onSuccess: (answer) => queryClient.setQueryData<BackupProgress>(backupKeys.progress, answer),
    onError: (failure) => {
      onNotice({ tone: "failure", text: failureMessage(failure, "The backup could not start.") });
      seenRunning.current = false;
      // Refused as busy: the running backup is followed like one started here.
      void queryClient.invalidateQueries({ queryKey: backupKeys.progress });
    },
  });

  const state = progress.data?.state;
  useEffect(() => {
    if (state === "running") {
      seenRunning.current = true;
      return;
    }
    if (!seenRunning.current || (state !== "done" && state !== "failed")) return;
    seenRunning.current = false;
    void queryClient.invalidateQueries({ queryKey: backupKeys.list });
    if (state === "failed") {
      onNotice({ tone: "failure", text: progress.data?.detail || "The backup failed." });
    } else {
      const name = progress.data?.backup?.name;
      onNotice({ tone: "success", text: name ? `Backed up as ${name}.` : "Backed up." });
    }
  }, [state, progress.data, queryClient, onNotice]);

  return {
    running: state === "running",
    progress: progress.data?.progress,
    starting: start.isPending,
    start: () => start.mutate(),
  };
}

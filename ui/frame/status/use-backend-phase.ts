import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { hasStartupFailed, isBackendReady, statusQuery, type StatusRecord } from "../../api/status";
import { useUiStateStore } from "../store/ui-state-store";
import { backendPhase, graceRecheckDelay, type BackendPhase } from "./backend-phase";

const statusPollMs = 5_000;
/** While the backend upgrades or starts, its progress is read more often. */
const startupPollMs = 1_000;

/** A failed start does not move on by itself, so it is read at the usual pace. */
function statusPollInterval(record: StatusRecord | undefined): number {
  const starting = record !== undefined && !isBackendReady(record) && !hasStartupFailed(record);
  return starting ? startupPollMs : statusPollMs;
}

/** The polled status entry. Every frame route shares it through the query cache. */
export function useStatusPoll() {
  return useQuery({
    ...statusQuery(),
    staleTime: 0,
    retry: 1,
    refetchInterval: (query) => statusPollInterval(query.state.data),
    // The main window starts hidden; the poll must not wait for it to show.
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: false,
  });
}

export function useBackendPhase(): BackendPhase {
  const status = useStatusPoll();
  const bootMark = useUiStateStore((state) => state.backendStartupStartedAt);
  const hasStatusRecord = status.data !== undefined;
  const ready = isBackendReady(status.data);
  const latestStatusRequestFailed = status.errorUpdatedAt > status.dataUpdatedAt;
  const statusRequestInFlight = status.fetchStatus === "fetching";
  const firstStatusRequestFinished = status.isFetched;
  const [, setRecheckCount] = useState(0);

  useEffect(() => {
    const delay = graceRecheckDelay(ready, Date.now(), bootMark);
    if (delay === null) return;
    const timer = window.setTimeout(() => setRecheckCount((count) => count + 1), delay);
    return () => window.clearTimeout(timer);
  }, [ready, bootMark, statusRequestInFlight, firstStatusRequestFinished, latestStatusRequestFailed]);

  return backendPhase({
    hasStatusRecord,
    startupPhase: status.data?.startup_phase,
    latestStatusRequestFailed,
    firstStatusRequestFinished,
    statusRequestInFlight,
    now: Date.now(),
    bootMark,
  });
}

import { invoke } from "./bridge";
import { delay } from "./delay";
import { resetRuntimeDiscovery } from "./runtime-discovery";
import { readStatus, type StatusRecord } from "./status";

export const READINESS_ATTEMPTS = 30;
export const READINESS_INTERVAL_MS = 250;
export const NOT_READY_MESSAGE = "Kavri backend did not become ready.";

/** Yields the first status record the backend returns, trying for about 7.25 s. */
export async function waitForReadiness(): Promise<StatusRecord> {
  let lastFailure: unknown = null;
  for (let attempt = 1; attempt <= READINESS_ATTEMPTS; attempt += 1) {
    try {
      return await readStatus();
    } catch (failure) {
      lastFailure = failure;
      resetRuntimeDiscovery();
      if (attempt < READINESS_ATTEMPTS) await delay(READINESS_INTERVAL_MS);
    }
  }
  if (lastFailure instanceof Error) throw lastFailure;
  throw new Error(NOT_READY_MESSAGE);
}

/**
 * Asks the shell for a fresh sidecar and waits until it answers. A refusal
 * by the shell rejects with the shell's plain-string answer unchanged and
 * leaves the discovery cache alone.
 */
export async function restartBackend(): Promise<StatusRecord> {
  await invoke<null>("restart_backend", {});
  resetRuntimeDiscovery();
  return waitForReadiness();
}

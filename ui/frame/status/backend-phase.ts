/**
 * "upgrading": the backend answers while it upgrades its stored chats and serves nothing else yet.
 * "failed": the backend answers, but its start failed and it serves nothing else.
 */
export type BackendPhase = "online" | "upgrading" | "failed" | "starting" | "offline";

/** How long after the boot mark a backend that has not answered still counts as starting. */
export const startupGraceMs = 15_000;
/** The phase is looked at again this long after the grace period ends. */
export const graceRecheckDelayMs = 50;

export interface BackendPhaseInputs {
  hasStatusRecord: boolean;
  /** The held record's `startup_phase`; absent or "ready" means the backend serves everything. */
  startupPhase?: string;
  /** Whether the latest status request failed, so a held record may be out of date. */
  latestStatusRequestFailed?: boolean;
  firstStatusRequestFinished: boolean;
  statusRequestInFlight: boolean;
  now: number;
  bootMark: number;
}

export function backendPhase(inputs: BackendPhaseInputs): BackendPhase {
  if (inputs.hasStatusRecord) {
    const startup = inputs.startupPhase;
    if (startup === undefined || startup === "ready") return "online";
    // A backend that stopped answering half-way through its start is judged
    // like one that never answered, so that a restart is offered again.
    if (!inputs.latestStatusRequestFailed) {
      if (startup === "upgrading" || startup === "failed") return startup;
      return "starting";
    }
  }
  if (!inputs.firstStatusRequestFinished) return "starting";
  if (inputs.statusRequestInFlight) return "starting";
  if (inputs.now < inputs.bootMark + startupGraceMs) return "starting";
  return "offline";
}

/** Milliseconds until the phase must be evaluated again, or null when no timer is needed. */
export function graceRecheckDelay(hasStatusRecord: boolean, now: number, bootMark: number): number | null {
  if (hasStatusRecord) return null;
  return Math.max(0, bootMark + startupGraceMs + graceRecheckDelayMs - now);
}

export type BackendPhase = "online" | "starting" | "offline";

/** How long after the boot mark a backend that has not answered still counts as starting. */
export const startupGraceMs = 15_000;
/** The phase is looked at again this long after the grace period ends. */
export const graceRecheckDelayMs = 50;

export interface BackendPhaseInputs {
  hasStatusRecord: boolean;
  firstStatusRequestFinished: boolean;
  statusRequestInFlight: boolean;
  now: number;
  bootMark: number;
}

export function backendPhase(inputs: BackendPhaseInputs): BackendPhase {
  if (inputs.hasStatusRecord) return "online";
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

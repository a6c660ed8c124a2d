// The first-run wizard's show rule and its three steps.

import type { BackendPhase } from "../status/backend-phase";

export type StepState = "done" | "active" | "pending";

export interface WizardProgress {
  created: boolean;
  ollamaOnline: boolean;
  hasLocalModels: boolean;
}

export interface WizardSteps {
  profile: StepState;
  ollama: StepState;
  model: StepState;
  allDone: boolean;
}

export function wizardSteps({ created, ollamaOnline, hasLocalModels }: WizardProgress): WizardSteps {
  const ollama: StepState = !created ? "pending" : ollamaOnline ? "done" : "active";
  const model: StepState = !created || !ollamaOnline ? "pending" : hasLocalModels ? "done" : "active";
  return {
    profile: created ? "done" : "active",
    ollama,
    model,
    allDone: created && ollamaOnline && hasLocalModels,
  };
}

export interface WizardShowInputs {
  firstRunDismissed: boolean;
  /** The profile list was read: an answer or a failure. */
  profilesRead: boolean;
  /** Profiles in the list; a failed read counts as none. */
  profileCount: number;
  phase: BackendPhase;
}

/** Whether the wizard greets the user; once shown, the host keeps it open after a create. */
export function wizardWanted({ firstRunDismissed, profilesRead, profileCount, phase }: WizardShowInputs): boolean {
  return !firstRunDismissed && profilesRead && profileCount === 0 && phase !== "starting" && phase !== "upgrading";
}

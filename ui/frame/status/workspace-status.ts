import type { BackendPhase } from "./backend-phase";

export type WorkspaceStatusKey =
  | "backend-upgrading"
  | "backend-failed"
  | "backend-starting"
  | "backend-offline"
  | "profile-locked"
  | "ready"
  | "ready-no-model"
  | "no-local-models"
  | "ollama-offline"
  | "models-loading"
  | "no-profile";

export type WorkspaceStatusTone = "starting" | "offline" | "warning" | "online" | "muted";

export interface WorkspaceStatus {
  key: WorkspaceStatusKey;
  tone: WorkspaceStatusTone;
  shellLabel: string;
  idleKicker: string;
  idleTitle: string;
  idleDescription: string;
  headerSummary: string;
  composerPlaceholder: string;
  canStartVude: boolean;
}

export interface WorkspaceStatusInputs {
  phase: BackendPhase;
  currentUserId: string;
  profileLocked: boolean;
  catalogueLoaded: boolean;
  ollamaOnline: boolean;
  hasLocalModels: boolean;
  selectedModel: string;
  /** Whole percent of the backend's upgrade done, read while the phase is "upgrading". */
  upgradePercent?: number;
  /** The backend's account of its failed start, read while the phase is "failed". */
  startupDetail?: string;
  /** Only the chat page knows these two; the frame leaves them out. */
  supportsImages?: boolean;
  chatHasHistory?: boolean;
}

export function workspaceStatus(inputs: WorkspaceStatusInputs): WorkspaceStatus {
  const key = workspaceStatusKey(inputs);
  if (key === "backend-upgrading") return upgradingTexts(inputs.upgradePercent ?? 0);
  if (key === "backend-failed") return failedTexts(inputs.startupDetail ?? "");
  return statusTexts[key](inputs.supportsImages ?? false, inputs.chatHasHistory ?? false);
}

export function workspaceStatusKey(inputs: WorkspaceStatusInputs): WorkspaceStatusKey {
  if (inputs.phase === "upgrading") return "backend-upgrading";
  if (inputs.phase === "failed") return "backend-failed";
  if (inputs.phase === "starting") return "backend-starting";
  if (inputs.phase !== "online") return "backend-offline";
  const hasProfile = inputs.currentUserId !== "";
  if (!hasProfile) return "no-profile";
  if (inputs.profileLocked) return "profile-locked";
  if (!inputs.catalogueLoaded) return "models-loading";
  if (!inputs.ollamaOnline) return "ollama-offline";
  if (!inputs.hasLocalModels) return "no-local-models";
  return inputs.selectedModel === "" ? "ready-no-model" : "ready";
}

/**
 * A first start after an update may rebuild the search indexes of a long
 * history; the progress shows that the backend is at work, and no restart
 * is offered, since a restart would start the upgrade over.
 */
function upgradingTexts(percent: number): WorkspaceStatus {
  const progress = `Upgrading your chats (${percent}%)`;
  return {
    key: "backend-upgrading",
    tone: "starting",
    shellLabel: progress,
    idleKicker: "Local runtime",
    idleTitle: "Upgrading your chats",
    idleDescription:
      "Kavri is updating your stored chats for this version. With a long history this can take a minute; chats, profiles, and models appear as soon as it is done.",
    headerSummary: `${progress}.`,
    composerPlaceholder: "Upgrading your chats...",
    canStartVude: false,
  };
}

/**
 * The backend's own words say what failed and where the backup is; no
 * restart is offered, since a restart would try the same upgrade again.
 */
function failedTexts(detail: string): WorkspaceStatus {
  const account = detail || "Kavri could not finish starting the local runtime.";
  return {
    key: "backend-failed",
    tone: "offline",
    shellLabel: "Start-up failed",
    idleKicker: "Local runtime",
    idleTitle: "Start-up failed",
    idleDescription: account,
    headerSummary: account,
    composerPlaceholder: "Kavri could not start the local runtime.",
    canStartVude: false,
  };
}

type StatusTexts = (supportsImages: boolean, chatHasHistory: boolean) => WorkspaceStatus;

const statusTexts: Record<Exclude<WorkspaceStatusKey, "backend-upgrading" | "backend-failed">, StatusTexts> = {
  "backend-starting": () => ({
    key: "backend-starting",
    tone: "starting",
    shellLabel: "Starting backend",
    idleKicker: "Local runtime",
    idleTitle: "Starting backend",
    idleDescription:
      "Kavri is starting the managed local runtime. Chats, profiles, and models will appear as soon as it comes online.",
    headerSummary: "Kavri is starting the local runtime.",
    composerPlaceholder: "Starting local runtime...",
    canStartVude: false,
  }),
  "backend-offline": () => ({
    key: "backend-offline",
    tone: "offline",
    shellLabel: "Backend offline",
    idleKicker: "Local runtime",
    idleTitle: "Backend offline",
    idleDescription:
      "Kavri cannot load chats or models until the managed backend comes back online. Use the restart control in the sidebar when the runtime is ready.",
    headerSummary: "Local runtime offline. Restart Kavri from the sidebar to continue.",
    composerPlaceholder: "Backend offline. Restart the local runtime to continue.",
    canStartVude: false,
  }),
  "profile-locked": () => ({
    key: "profile-locked",
    tone: "warning",
    shellLabel: "Profile locked",
    idleKicker: "Security",
    idleTitle: "Profile locked",
    idleDescription:
      "This profile is locked. Unlock it in Settings before Kavri loads chats, memory, and search for this workspace.",
    headerSummary: "Unlock this profile before Kavri opens chats or starts a new one.",
    composerPlaceholder: "Unlock the active profile before sending the first message.",
    canStartVude: false,
  }),
  ready: (supportsImages, chatHasHistory) => ({
    key: "ready",
    tone: "online",
    shellLabel: "Ready",
    idleKicker: "New thread",
    idleTitle: "New thread",
    idleDescription: supportsImages
      ? "Ask a question, upload a photo for context, or use this thread as a clean branch for a new line of thinking."
      : "Use this thread to compare ideas, condense notes, or sketch the next move.",
    headerSummary: chatHasHistory
      ? "This chat is locked to its original model and temperature."
      : "Model and temperature lock after the first message in this thread.",
    composerPlaceholder: supportsImages
      ? "Drop a photo, a rough brief, or the first line."
      : "Start with a question, a draft, or the next move.",
    canStartVude: true,
  }),
  "ready-no-model": () => ({
    key: "ready-no-model",
    tone: "muted",
    shellLabel: "Choose a model",
    idleKicker: "New thread",
    idleTitle: "Choose a model",
    idleDescription: "Select a local chat model before starting this thread.",
    headerSummary: "Choose a local model and temperature before the first message.",
    composerPlaceholder: "Choose a local model to start this chat.",
    canStartVude: false,
  }),
  "no-local-models": () => ({
    key: "no-local-models",
    tone: "warning",
    shellLabel: "No local models",
    idleKicker: "Models",
    idleTitle: "No local models",
    idleDescription: "Pull at least one local chat model with Ollama, then refresh Kavri to use it in new chats.",
    headerSummary: "Ollama is running, but there are no local chat models installed yet.",
    composerPlaceholder: "Pull a local Ollama model before sending the first message.",
    canStartVude: false,
  }),
  "ollama-offline": () => ({
    key: "ollama-offline",
    tone: "warning",
    shellLabel: "Ollama offline",
    idleKicker: "Ollama",
    idleTitle: "Ollama unavailable",
    idleDescription: "Open Ollama on this machine, then refresh the local model list before sending the first message.",
    headerSummary: "Kavri is online, but Ollama is not responding yet.",
    composerPlaceholder: "Start Ollama on this machine first.",
    canStartVude: false,
  }),
  "models-loading": () => ({
    key: "models-loading",
    tone: "starting",
    shellLabel: "Checking models",
    idleKicker: "Models",
    idleTitle: "Checking models",
    idleDescription: "Kavri is checking the local Ollama model list before the first message.",
    headerSummary: "Checking the local Ollama model list.",
    composerPlaceholder: "Checking the local Ollama model list.",
    canStartVude: false,
  }),
  "no-profile": () => ({
    key: "no-profile",
    tone: "muted",
    shellLabel: "Choose a profile",
    idleKicker: "Profiles",
    idleTitle: "Choose a profile",
    idleDescription: "Choose a profile first. Kavri keeps chats, memory, and search scoped to the active profile.",
    headerSummary: "Choose a profile before starting the first chat.",
    composerPlaceholder: "Choose a profile before sending the first message.",
    canStartVude: false,
  }),
};

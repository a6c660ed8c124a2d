import { describe, expect, it } from "vitest";
import { workspaceStatus, type WorkspaceStatusInputs } from "./workspace-status";

const ready: WorkspaceStatusInputs = {
  phase: "online",
  currentUserId: "u1",
  profileLocked: false,
  catalogueLoaded: true,
  ollamaOnline: true,
  hasLocalModels: true,
  selectedModel: "qwen3:8b",
};

describe("workspace status", () => {
  it.each<[string, Partial<WorkspaceStatusInputs>, string, string, string]>([
    [
      "an upgrade beats everything and shows its progress",
      { phase: "upgrading", upgradePercent: 40, profileLocked: true },
      "backend-upgrading",
      "starting",
      "Upgrading your chats (40%)",
    ],
    [
      "a failed start beats everything and is no spinner",
      { phase: "failed", startupDetail: "Upgrade 7 failed.", profileLocked: true },
      "backend-failed",
      "offline",
      "Start-up failed",
    ],
    [
      "starting beats everything",
      { phase: "starting", profileLocked: true },
      "backend-starting",
      "starting",
      "Starting backend",
    ],
    [
      "offline beats the profile",
      { phase: "offline", currentUserId: "" },
      "backend-offline",
      "offline",
      "Backend offline",
    ],
    [
      "a locked profile comes before models",
      { profileLocked: true, ollamaOnline: false },
      "profile-locked",
      "warning",
      "Profile locked",
    ],
    ["everything in place", {}, "ready", "online", "Ready"],
    ["no model chosen", { selectedModel: "" }, "ready-no-model", "muted", "Choose a model"],
    ["no local models", { hasLocalModels: false, selectedModel: "" }, "no-local-models", "warning", "No local models"],
    ["Ollama down", { ollamaOnline: false, hasLocalModels: false }, "ollama-offline", "warning", "Ollama offline"],
    [
      "catalogue not read yet",
      { catalogueLoaded: false, ollamaOnline: false },
      "models-loading",
      "starting",
      "Checking models",
    ],
    [
      "no profile even with Ollama down",
      { currentUserId: "", ollamaOnline: false },
      "no-profile",
      "muted",
      "Choose a profile",
    ],
  ])("%s", (_name, overrides, key, tone, shellLabel) => {
    const status = workspaceStatus({ ...ready, ...overrides });
    expect({ key: status.key, tone: status.tone, shellLabel: status.shellLabel }).toEqual({ key, tone, shellLabel });
    expect(status.canStartVude).toBe(key === "ready");
  });

  it("words the ready row by image support and chat history", () => {
    const plain = workspaceStatus(ready);
    expect(plain.idleDescription).toBe("Use this thread to compare ideas, condense notes, or sketch the next move.");
    expect(plain.composerPlaceholder).toBe("Start with a question, a draft, or the next move.");
    expect(plain.headerSummary).toBe("Model and temperature lock after the first message in this thread.");

    const withImages = workspaceStatus({ ...ready, supportsImages: true, chatHasHistory: true });
    expect(withImages.idleDescription).toBe(
      "Ask a question, upload a photo for context, or use this thread as a clean branch for a new line of thinking.",
    );
    expect(withImages.composerPlaceholder).toBe("Drop a photo, a rough brief, or the first line.");
    expect(withImages.headerSummary).toBe("This chat is locked to its original model and temperature.");
  });

  it("keeps the offline texts that point at the restart control", () => {
    expect(workspaceStatus({ ...ready, phase: "offline" })).toMatchObject({
      idleKicker: "Local runtime",
      idleTitle: "Backend offline",
      headerSummary: "Local runtime offline. Restart Kavri from the sidebar to continue.",
      composerPlaceholder: "Backend offline. Restart the local runtime to continue.",
    });
  });

  it("gives a failed start in the backend's own words, or a plain line without them", () => {
    const detail =
      "Upgrading the stored chats failed at step 7 (search index). Your data is as it was; a backup is in /home/ana/backups.";
    expect(workspaceStatus({ ...ready, phase: "failed", startupDetail: detail })).toMatchObject({
      idleTitle: "Start-up failed",
      idleDescription: detail,
      headerSummary: detail,
      composerPlaceholder: "Kavri could not start the local runtime.",
      canStartVude: false,
    });
    expect(workspaceStatus({ ...ready, phase: "failed" })).toMatchObject({
      idleDescription: "Kavri could not finish starting the local runtime.",
      headerSummary: "Kavri could not finish starting the local runtime.",
    });
  });

  it("words an upgrade as progress, not as a fault to restart from", () => {
    expect(workspaceStatus({ ...ready, phase: "upgrading", upgradePercent: 7 })).toMatchObject({
      idleTitle: "Upgrading your chats",
      headerSummary: "Upgrading your chats (7%).",
      composerPlaceholder: "Upgrading your chats...",
      canStartVude: false,
    });
    expect(workspaceStatus({ ...ready, phase: "upgrading" }).shellLabel).toBe("Upgrading your chats (0%)");
  });
});

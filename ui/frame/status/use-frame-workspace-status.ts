import { useUiStateStore } from "../store/ui-state-store";
import { useBackendPhase } from "./use-backend-phase";
import { workspaceStatus, type WorkspaceStatus } from "./workspace-status";

/** The frame's own workspace status: the draft model counts as the selected one. */
export function useFrameWorkspaceStatus(): WorkspaceStatus {
  const phase = useBackendPhase();
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const draftThreadModel = useUiStateStore((state) => state.draftThreadModel);
  return workspaceStatus({
    phase,
    currentUserId,
    profileLocked: false,
    catalogueLoaded: false,
    ollamaOnline: false,
    hasLocalModels: false,
    selectedModel: draftThreadModel,
  });
}

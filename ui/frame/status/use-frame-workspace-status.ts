import { startupFailureDetail, upgradePercent } from "../../api/status";
import { useUiStateStore } from "../store/ui-state-store";
import { useModelCatalogue, useProfileList } from "./frame-queries";
import { useBackendPhase, useStatusPoll } from "./use-backend-phase";
import { workspaceStatus, type WorkspaceStatus } from "./workspace-status";

/** The frame's own workspace status: the draft model counts as the selected one. */
export function useFrameWorkspaceStatus(): WorkspaceStatus {
  const phase = useBackendPhase();
  const status = useStatusPoll().data;
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const draftThreadModel = useUiStateStore((state) => state.draftThreadModel);
  const catalogue = useModelCatalogue().data;
  const profiles = useProfileList().data;
  const currentProfile = Array.isArray(profiles)
    ? profiles.find((profile) => profile.user_id === currentUserId)
    : undefined;
  return workspaceStatus({
    phase,
    currentUserId,
    profileLocked: currentProfile?.locked === true,
    catalogueLoaded: catalogue !== undefined,
    ollamaOnline: catalogue?.ollama_online === true,
    hasLocalModels: catalogue?.has_local_models === true,
    selectedModel: draftThreadModel,
    upgradePercent: upgradePercent(status),
    startupDetail: startupFailureDetail(status),
  });
}

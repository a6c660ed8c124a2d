import { useQuery } from "@tanstack/react-query";
import { modelsQuery } from "../../api/models";
import { profilesQuery } from "../../api/profiles";
import { isBackendReady } from "../../api/status";
import { useStatusPoll } from "./use-backend-phase";

/** The model catalogue, asked for only once the backend has said it is ready. */
export function useModelCatalogue() {
  const backendAnswered = isBackendReady(useStatusPoll().data);
  return useQuery({
    ...modelsQuery(),
    enabled: backendAnswered,
    staleTime: 10_000,
    retry: 1,
    refetchOnWindowFocus: false,
  });
}

/** The profile list, asked for only once the backend has said it is ready. */
export function useProfileList() {
  const backendAnswered = isBackendReady(useStatusPoll().data);
  return useQuery({
    ...profilesQuery(),
    enabled: backendAnswered,
    staleTime: 5_000,
    retry: 1,
    refetchOnWindowFocus: false,
  });
}

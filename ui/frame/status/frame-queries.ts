import { useQuery } from "@tanstack/react-query";
import { modelsQuery } from "../../api/models";
import { profilesQuery } from "../../api/profiles";
import { useStatusPoll } from "./use-backend-phase";

/** The model catalogue, asked for only once the backend has answered a status request. */
export function useModelCatalogue() {
  const backendAnswered = useStatusPoll().data !== undefined;
  return useQuery({
    ...modelsQuery(),
    enabled: backendAnswered,
    staleTime: 10_000,
    retry: 1,
    refetchOnWindowFocus: false,
  });
}

/** The profile list, asked for only once the backend has answered a status request. */
export function useProfileList() {
  const backendAnswered = useStatusPoll().data !== undefined;
  return useQuery({
    ...profilesQuery(),
    enabled: backendAnswered,
    staleTime: 5_000,
    retry: 1,
    refetchOnWindowFocus: false,
  });
}

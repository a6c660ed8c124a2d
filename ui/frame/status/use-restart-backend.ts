import { useMutation, useQueryClient } from "@tanstack/react-query";
import { restartBackend } from "../../api/readiness";
import { useUiStateStore } from "../store/ui-state-store";

/**
 * "Restart backend": a fresh grace period first, so the phase reads starting
 * whatever the outcome; a failed restart is not shown, the poll goes on.
 */
export function useRestartBackend() {
  const queryClient = useQueryClient();
  const markBackendBooting = useUiStateStore((state) => state.markBackendBooting);
  return useMutation({
    mutationFn: async () => {
      markBackendBooting();
      await restartBackend();
    },
    onSuccess: async () => {
      await Promise.all([
        queryClient.invalidateQueries({ queryKey: ["status"] }),
        queryClient.invalidateQueries({ queryKey: ["models"] }),
        queryClient.invalidateQueries({ queryKey: ["threads"] }),
      ]);
    },
  });
}

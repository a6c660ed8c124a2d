import { lazy, Suspense, useState } from "react";
import { visibleProfiles } from "../profiles/visible-profiles";
import { useProfileList } from "../status/frame-queries";
import { useBackendPhase } from "../status/use-backend-phase";
import { useUiStateStore } from "../store/ui-state-store";
import { wizardWanted } from "./wizard-steps";

// Only a user without profiles meets the wizard, so its code waits until then.
const FirstRunWizard = lazy(() => import("./first-run-wizard").then((module) => ({ default: module.FirstRunWizard })));

/**
 * Shows the wizard to a user without profiles and keeps it open after its
 * profile is made, so steps 2 and 3 are seen until the user leaves it. A
 * profile made through it counts as the wizard seen: it does not come back.
 */
export function FirstRunWizardHost() {
  const phase = useBackendPhase();
  const profiles = useProfileList();
  const firstRunDismissed = useUiStateStore((state) => state.firstRunDismissed);
  const [keptOpen, setKeptOpen] = useState(false);
  const wanted = wizardWanted({
    firstRunDismissed,
    profilesRead: profiles.isFetched,
    profileCount: visibleProfiles(profiles.data).length,
    phase,
  });
  if (!wanted && !keptOpen) return null;
  return (
    <Suspense fallback={null}>
      <FirstRunWizard
        onCreated={() => {
          setKeptOpen(true);
          useUiStateStore.getState().setFirstRunDismissed(true);
        }}
        onDismiss={() => {
          setKeptOpen(false);
          useUiStateStore.getState().setFirstRunDismissed(true);
        }}
      />
    </Suspense>
  );
}

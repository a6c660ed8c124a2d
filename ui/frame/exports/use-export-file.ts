import { useCallback, useRef, useState } from "react";
import { exportPath, suggestedExportName, type ExportChoice } from "../../api/chat-export";
import { failureMessage } from "../../api/error-contract";
import { saveExport, type ExportOutcome } from "../../api/export-file";

/** How the latest export ended, one message at a time. */
export interface ExportNotice {
  tone: "success" | "failure";
  text: string;
}

const exportFailure = "The export could not be saved.";

/** What a finished export says; a cancelled save dialog says nothing. */
export function exportOutcomeNotice(outcome: ExportOutcome): ExportNotice | null {
  if (outcome.savedTo) return { tone: "success", text: `Saved to ${outcome.savedTo}` };
  if (outcome.downloadedAs) return { tone: "success", text: `Downloaded ${outcome.downloadedAs}` };
  return null;
}

/**
 * Saves one export at a time (the chat header's, the Data section's) and
 * keeps how it ended. A second start while one is saving is ignored.
 */
export function useExportFile() {
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<ExportNotice | null>(null);
  const busy = useRef(false);

  const save = useCallback(async (choice: ExportChoice) => {
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    setNotice(null);
    try {
      setNotice(exportOutcomeNotice(await saveExport(exportPath(choice), suggestedExportName(choice))));
    } catch (failure) {
      setNotice({ tone: "failure", text: failureMessage(failure, exportFailure) });
    } finally {
      busy.current = false;
      setSaving(false);
    }
  }, []);

  const dismiss = useCallback(() => setNotice(null), []);
  return { saving, notice, save, dismiss };
}

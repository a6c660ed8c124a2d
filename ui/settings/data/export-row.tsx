import { Download } from "lucide-react";
import { useState } from "react";
import type { ExportFormat } from "../../api/chat-export";
import { isBackendReady } from "../../api/status";
import { useExportFile } from "../../frame/exports/use-export-file";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { ChoiceButtons } from "../shared/choice-buttons";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import { TransferNoticeLine } from "./transfer-notice";
import "./data-transfer.css";

type ExportScope = "profile" | "every-profile";

const scopes = [
  { value: "profile" as const, label: "This profile" },
  { value: "every-profile" as const, label: "Every profile" },
];

const formats = [
  { value: "markdown" as const, label: "Markdown (.zip)" },
  { value: "json" as const, label: "JSON" },
];

/**
 * "Export": the chats of the current profile or of every profile, as
 * Markdown to read or as JSON to import again. With no profile current,
 * every profile is exported.
 */
export function ExportRow() {
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const backendReady = isBackendReady(useSettingsStatus().data);
  const [scope, setScope] = useState<ExportScope>("profile");
  const [format, setFormat] = useState<ExportFormat>("markdown");
  const { saving, notice, save } = useExportFile();
  const hasProfile = currentUserId !== "";
  const userId = hasProfile && scope === "profile" ? currentUserId : "";

  return (
    <SettingsRow
      label="Export"
      description="Saves chats to a file: Markdown to read anywhere, JSON to import into Kavri Vude again."
      variant="block"
      control={
        <div className="kavri-transfer">
          <div className="kavri-transfer-controls">
            {hasProfile ? (
              <ChoiceButtons label="What to export" choices={scopes} value={scope} onChoose={setScope} />
            ) : (
              <p className="kavri-transfer-hint">No profile is selected: every profile is exported.</p>
            )}
            <ChoiceButtons label="Export format" choices={formats} value={format} onChoose={setFormat} />
            <button
              type="button"
              className="kavri-button kavri-button-primary"
              disabled={!backendReady || saving}
              onClick={() => void save({ format, userId })}
            >
              <Download size={14} aria-hidden="true" />
              {saving ? "Exporting..." : "Export…"}
            </button>
          </div>
          <TransferNoticeLine notice={notice} />
        </div>
      }
    />
  );
}

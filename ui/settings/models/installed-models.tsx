import { useQueryClient } from "@tanstack/react-query";
import { Boxes, PlugZap, RefreshCw } from "lucide-react";
import { modelKeys, type ModelCatalogue } from "../../api/models";
import { statusKeys } from "../../api/status";
import { Chip, ChipRow } from "../../frame/shared/chip";
import { EmptyState } from "../../frame/shared/empty-state";
import { installedModelCountText } from "./installed-model-count";
import "./installed-models.css";

/** The count line with Refresh, then the model chips or why there are none. */
export function InstalledModels({ catalogue }: { catalogue: ModelCatalogue | undefined }) {
  const queryClient = useQueryClient();
  const ollamaOnline = catalogue?.ollama_online === true;
  const models = Array.isArray(catalogue?.models) ? catalogue.models : [];

  // The status record tells whether Ollama answered, so it is read after the catalogue.
  const refresh = async () => {
    await queryClient.invalidateQueries({ queryKey: modelKeys.all });
    await queryClient.invalidateQueries({ queryKey: statusKeys.all });
  };

  return (
    <div className="kavri-installed-models">
      <div className="kavri-installed-models-bar">
        <span className="kavri-muted">{installedModelCountText(ollamaOnline, models)}</span>
        <button type="button" className="kavri-button kavri-button-compact" onClick={() => void refresh()}>
          <RefreshCw size={14} aria-hidden="true" />
          Refresh
        </button>
      </div>
      {!ollamaOnline ? (
        <EmptyState
          icon={<PlugZap size={20} strokeWidth={1.75} />}
          title="Ollama not reachable"
          description="Kavri Vude needs Ollama running locally. Check Connections."
        />
      ) : catalogue?.has_local_models === true ? (
        <ChipRow>
          {models.map((name, index) => (
            <Chip key={`${index}:${name}`}>{name}</Chip>
          ))}
        </ChipRow>
      ) : (
        <EmptyState
          icon={<Boxes size={20} strokeWidth={1.75} />}
          title="No chat models installed"
          description="Open Discovery to find a model that fits your machine."
        />
      )}
    </div>
  );
}

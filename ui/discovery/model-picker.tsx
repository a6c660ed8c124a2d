import { useMemo, useState } from "react";
import type { RecommendedModelRecord } from "../api/discovery-report";
import { ModelRow, type ModelActionProps } from "./discovery-sections";
import { filterChoice, modelFilters, type ModelFilter } from "./model-choice";

/** The catalogue under its three filters; `ordered` is sorted once per report. */
export function ModelPicker({
  catalogue,
  ordered,
  primary,
  actions,
}: {
  catalogue: readonly RecommendedModelRecord[];
  ordered: readonly RecommendedModelRecord[];
  primary: RecommendedModelRecord | null;
  actions: ModelActionProps;
}) {
  const [filter, setFilter] = useState<ModelFilter>("needs-pull");
  const choice = filterChoice(filter);
  const shown = useMemo(() => ordered.filter(choice.passes), [ordered, choice]);
  return (
    <section className="kavri-discovery-picker" aria-label="Model recommendations">
      <span className="kavri-discovery-label">Models</span>
      <div className="kavri-discovery-picker-head">
        <h3>
          {choice.heading} <span className="kavri-discovery-count">{shown.length}</span>
        </h3>
        <div className="kavri-discovery-tabs" role="tablist" aria-label="Recommendation filters">
          {modelFilters.map((option) => (
            <button
              key={option.id}
              type="button"
              role="tab"
              className="kavri-tab kavri-discovery-tab"
              aria-selected={option.id === filter}
              onClick={() => setFilter(option.id)}
            >
              {option.tabLabel}
              <span className="kavri-discovery-count">{catalogue.filter(option.passes).length}</span>
            </button>
          ))}
        </div>
      </div>
      {shown.length > 0 ? (
        <ul className="kavri-discovery-rows">
          {shown.map((model) => (
            <ModelRow key={model.name} model={model} actions={actions} showsPull={model.name !== primary?.name} />
          ))}
        </ul>
      ) : (
        <p className="kavri-discovery-none kavri-muted">No models in this view</p>
      )}
    </section>
  );
}

import { useId, useMemo, useState, type KeyboardEvent } from "react";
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
  const ids = useId();
  const tabId = (filterId: ModelFilter) => `${ids}-tab-${filterId}`;
  const panelId = `${ids}-panel`;

  // One tab stop for the group; the arrows, Home and End choose the neighbour
  // and move focus with it, as a tab list does everywhere else.
  function onTabKeyDown(event: KeyboardEvent<HTMLButtonElement>) {
    const at = modelFilters.findIndex((option) => option.id === filter);
    const last = modelFilters.length - 1;
    const next = { ArrowRight: at === last ? 0 : at + 1, ArrowLeft: at === 0 ? last : at - 1, Home: 0, End: last }[
      event.key
    ];
    if (next === undefined) return;
    event.preventDefault();
    const target = modelFilters[next].id;
    setFilter(target);
    document.getElementById(tabId(target))?.focus();
  }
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
              id={tabId(option.id)}
              className="kavri-tab kavri-discovery-tab"
              aria-selected={option.id === filter}
              aria-controls={panelId}
              tabIndex={option.id === filter ? 0 : -1}
              onClick={() => setFilter(option.id)}
              onKeyDown={onTabKeyDown}
            >
              {option.tabLabel}
              <span className="kavri-discovery-count">{catalogue.filter(option.passes).length}</span>
            </button>
          ))}
        </div>
      </div>
      <div role="tabpanel" id={panelId} aria-labelledby={tabId(filter)}>
        {shown.length > 0 ? (
          <ul className="kavri-discovery-rows">
            {shown.map((model) => (
              <ModelRow key={model.name} model={model} actions={actions} showsPull={model.name !== primary?.name} />
            ))}
          </ul>
        ) : (
          <p className="kavri-discovery-none kavri-muted">No models in this view</p>
        )}
      </div>
    </section>
  );
}

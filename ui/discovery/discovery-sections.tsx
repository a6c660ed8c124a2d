import type { DiscoveryReport, RecommendedModelRecord } from "../api/discovery-report";
import {
  fitLabel,
  fitTone,
  gpuFactText,
  memorySizeText,
  modelCountText,
  roleLine,
  statusIntent,
  statusText,
} from "./discovery-texts";
import { ModelActions, PullProgress, type CopyState } from "./model-actions";
import { chooseGpu } from "./model-choice";

export interface ModelActionProps {
  copyState: CopyState;
  onPulled: () => void;
}

function Fact({ label, value, tone }: { label: string; value: string; tone?: string }) {
  return (
    <div className="kavri-discovery-fact">
      <span className="kavri-discovery-label">{label}</span>
      <span className="kavri-discovery-fact-value kavri-selectable" data-tone={tone}>
        {value}
      </span>
    </div>
  );
}

export function DiscoveryFacts({
  report,
  installed,
  candidates,
}: {
  report: DiscoveryReport;
  installed: number;
  candidates: number;
}) {
  const status = report.kavri?.status;
  const os = typeof report.system?.os === "string" && report.system.os !== "" ? report.system.os : "-";
  return (
    <section className="kavri-discovery-facts" aria-label="Machine">
      <Fact label="Status" value={statusText(status)} tone={statusIntent(status)} />
      <Fact label="GPU" value={gpuFactText(chooseGpu(report.system?.gpus))} />
      <Fact label="RAM" value={`${memorySizeText(report.system?.memory?.total_gb)} · ${os}`} />
      {/* Counts only the recommendations; Settings lists every installed chat model. */}
      <Fact label="Recommended models" value={modelCountText(installed, candidates)} />
    </section>
  );
}

export function modelLine(model: RecommendedModelRecord): string {
  return `${model.title} · ${fitLabel(model.fit)} · ${roleLine(model)}`;
}

export function PrimaryRecommendation({
  primary,
  summary,
  actions,
}: {
  primary: RecommendedModelRecord | null;
  summary: string;
  actions: ModelActionProps;
}) {
  return (
    <section className="kavri-discovery-primary" aria-label="Primary recommendation">
      <div className="kavri-discovery-primary-text">
        <span className="kavri-discovery-label">{primary?.installed === true ? "Use now" : "Install next"}</span>
        <h2 className={primary ? "kavri-selectable kavri-model-name" : "kavri-selectable"}>
          {primary ? primary.name : "No recommendation"}
        </h2>
        <p className="kavri-muted kavri-selectable">{primary ? modelLine(primary) : summary}</p>
        {primary ? <PullProgress model={primary.name} installed={primary.installed === true} /> : null}
      </div>
      {primary ? <ModelActions model={primary} {...actions} /> : null}
    </section>
  );
}

/**
 * A model's row; the primary recommendation's row leaves the pull's progress
 * to the primary card above it, so that one pull shows one bar.
 */
export function ModelRow({
  model,
  actions,
  showsPull,
}: {
  model: RecommendedModelRecord;
  actions: ModelActionProps;
  showsPull: boolean;
}) {
  return (
    <li className="kavri-discovery-row" data-model={model.name}>
      <div className="kavri-discovery-row-text">
        <h4 className="kavri-selectable kavri-model-name">{model.name}</h4>
        <div className="kavri-discovery-row-meta">
          <span className="kavri-selectable">{model.title}</span>
          <span className="kavri-discovery-fit" data-tone={fitTone(model.fit)}>
            {fitLabel(model.fit)}
          </span>
          <span className="kavri-muted">{roleLine(model)}</span>
        </div>
        {showsPull ? <PullProgress model={model.name} installed={model.installed === true} /> : null}
      </div>
      <ModelActions model={model} {...actions} />
    </li>
  );
}

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { RefreshCw } from "lucide-react";
import { useCallback, useMemo } from "react";
import { discoveryReportKeys, discoveryReportQuery, type RecommendedModelRecord } from "../api/discovery-report";
import { modelKeys } from "../api/models";
import { statusKeys } from "../api/status";
import { PageHeader } from "../frame/shared/page-header";
import { DiscoveryFacts, PrimaryRecommendation } from "./discovery-sections";
import { installedCount, orderedModels, primaryRecommendation } from "./model-choice";
import { ModelPicker } from "./model-picker";
import { useCopiedCommand } from "./use-copied-command";
import "./discovery.css";

const noModels: RecommendedModelRecord[] = [];

function failureText(error: unknown): string {
  const message =
    error instanceof Error && error.message ? error.message : "Kavri could not load the discovery report.";
  return `Discovery is unavailable right now. ${message}`;
}

/** The machine, one model to use or install next, and the catalogue of models that fit. */
export function DiscoveryPage() {
  const queryClient = useQueryClient();
  const discovery = useQuery({
    ...discoveryReportQuery(),
    staleTime: 10_000,
    retry: 1,
    retryDelay: 1_000,
    refetchOnWindowFocus: false,
  });
  const report = discovery.data;
  const catalogue = Array.isArray(report?.recommended_models) ? report.recommended_models : noModels;
  const primary = useMemo(() => primaryRecommendation(catalogue), [catalogue]);
  const ordered = useMemo(() => orderedModels(catalogue, primary), [catalogue, primary]);
  const installed = installedCount(catalogue);
  const copyState = useCopiedCommand();

  const refresh = useCallback(() => {
    void Promise.all([
      queryClient.invalidateQueries({ queryKey: statusKeys.all }),
      queryClient.invalidateQueries({ queryKey: modelKeys.all }),
      queryClient.invalidateQueries({ queryKey: discoveryReportKeys.all }),
    ]);
  }, [queryClient]);
  const actions = { copyState, onPulled: refresh };

  return (
    <div className="kavri-discovery-page">
      <PageHeader
        title="Discovery"
        line="Find a practical local model for this machine."
        actions={
          <button
            type="button"
            className="kavri-button kavri-discovery-icon-button"
            aria-label="Refresh discovery"
            title={discovery.isFetching ? "Refreshing" : "Refresh"}
            onClick={refresh}
          >
            <RefreshCw size={15} aria-hidden="true" data-spinning={discovery.isFetching ? "true" : undefined} />
          </button>
        }
      />
      {discovery.isError ? (
        <div className="kavri-discovery-error" role="alert">
          {failureText(discovery.error)}
        </div>
      ) : null}
      {!report && discovery.isPending ? (
        <div className="kavri-discovery-loading">
          <span className="kavri-pill kavri-status-pill" data-tone="starting">
            <span className="kavri-status-dot" aria-hidden="true" />
            Loading
          </span>
          <p className="kavri-muted">Checking Ollama, local models, and hardware.</p>
        </div>
      ) : null}
      {report ? (
        <>
          <DiscoveryFacts report={report} installed={installed} candidates={catalogue.length - installed} />
          <PrimaryRecommendation primary={primary} summary={report.kavri?.summary ?? ""} actions={actions} />
          <ModelPicker catalogue={catalogue} ordered={ordered} primary={primary} actions={actions} />
        </>
      ) : null}
    </div>
  );
}

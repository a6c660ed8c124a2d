import type { ReactNode } from "react";
import type { ModelCatalogue } from "../api/models";
import type { StatusRecord } from "../api/status";
import type { ThreadRecord } from "../api/thread-record";
import { displayTitle } from "../frame/chats/title-rules";
import { securityText } from "./chosen-runs";
import { dayText, temperatureCellText } from "./run-metric-formats";

export function DiagnosticsCard({ label, heading, children }: { label: string; heading: string; children: ReactNode }) {
  return (
    <section className="kavri-card kavri-diagnostics-card" aria-label={label}>
      <p className="kavri-diagnostics-label">{label}</p>
      <h2>{heading}</h2>
      <dl className="kavri-diagnostics-rows">{children}</dl>
    </section>
  );
}

function Row({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="kavri-diagnostics-row">
      <dt>{label}</dt>
      <dd className="kavri-selectable">{value}</dd>
    </div>
  );
}

export function RuntimeCard({ status, catalogue }: { status?: StatusRecord; catalogue?: ModelCatalogue }) {
  // The catalogue lists installed chat models only, as Settings counts them.
  const modelCount = Array.isArray(catalogue?.models) ? catalogue.models.length : 0;
  return (
    <DiagnosticsCard label="Runtime" heading="Local status">
      <Row label="Backend" value={status ? "Online" : "Offline"} />
      <Row label="Ollama" value={catalogue?.ollama_online === true ? "Connected" : "Unavailable"} />
      <Row label="Chat models" value={modelCount} />
      <Row label="Security" value={securityText(status?.security)} />
    </DiagnosticsCard>
  );
}

export function CurrentThreadCard({ chat, currentThreadId }: { chat: ThreadRecord | null; currentThreadId: string }) {
  const heading = chat
    ? displayTitle(chat.title, chat.thread_id, "No active thread")
    : displayTitle("", currentThreadId, "No active thread");
  return (
    <DiagnosticsCard label="Current thread" heading={heading}>
      <Row label="Model" value={chat?.vude_model || "Not set"} />
      <Row label="Temperature" value={temperatureCellText(chat)} />
      <Row label="Last run" value={chat?.last_run_id || "None"} />
      <Row label="Updated" value={dayText(chat?.updated_at)} />
    </DiagnosticsCard>
  );
}

import type { SearchResultRecord } from "../../api/search";
import { displayTitle } from "../chats/title-rules";
import { monthAndDay } from "../sidebar/relative-date";
import { HighlightedText } from "./highlighted-text";
import { resultAction, resultBadge, type ChatGroup } from "./search-results";

function modelText(model: unknown): string {
  return typeof model === "string" && model !== "" ? model : "Local model";
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

interface CardProps {
  result: SearchResultRecord;
  query: string;
  active: boolean;
  onPick: () => void;
}

/** A hit in the open chat. */
export function CurrentChatCard({ result, query, active, onPick }: CardProps) {
  return (
    <button type="button" className="kavri-item search-card" data-active={active ? "true" : "false"} onClick={onPick}>
      <span className="search-card-head">
        <span className="search-card-title">
          <HighlightedText text={displayTitle(result.thread_title, result.thread_id)} query={query} />
        </span>
        <span className="kavri-pill search-badge">{resultBadge(result)}</span>
        <span className="search-card-date">{monthAndDay(result.updated_at)}</span>
      </span>
      <span className="search-card-snippet">
        <HighlightedText text={textOf(result.snippet)} query={query} />
      </span>
      <span className="search-card-foot">
        <span className="kavri-model-name">{modelText(result.vude_model)}</span>
        <span className="search-card-action">{resultAction(result)}</span>
      </span>
    </button>
  );
}

/** A hit of another chat, inside its chat's group. */
export function CompactResultCard({ result, query, active, onPick }: CardProps) {
  return (
    <button
      type="button"
      className="kavri-item search-card search-card-compact"
      data-active={active ? "true" : "false"}
      onClick={onPick}
    >
      <span className="search-card-head">
        <span className="kavri-pill search-badge">{resultBadge(result)}</span>
        <span className="search-card-snippet">
          <HighlightedText text={textOf(result.snippet)} query={query} />
        </span>
      </span>
      <span className="search-card-foot">
        <span className="search-card-action">{resultAction(result)}</span>
      </span>
    </button>
  );
}

export function ChatGroupHead({ group, query }: { group: ChatGroup; query: string }) {
  return (
    <div className="search-group-head">
      <span className="search-group-title">
        <HighlightedText text={group.title} query={query} />
      </span>
      <span className="search-group-meta">
        {modelText(group.model)}
        {monthAndDay(group.updatedAt) ? ` · ${monthAndDay(group.updatedAt)}` : ""}
      </span>
    </div>
  );
}

import { memo } from "react";
import { MessageContent, PlainText } from "../markdown/message-content";
import { MessageAttachments } from "./message-attachments";
import type { TimelineItem } from "./timeline";
import "./message-card.css";

export interface MessageActionsState {
  /** Branch point, when this card may be branched from. */
  branchPoint: number | undefined;
  canBranch: boolean;
  branching: boolean;
  retryOffered: boolean;
  canRetry: boolean;
  retrying: boolean;
  copied: boolean;
}

export interface MessageCardHandlers {
  onCopy: (item: TimelineItem) => void;
  onQuote: (content: string) => void;
  onBranch: (branchPoint: number) => void;
  onRetry: () => void;
}

interface MessageCardProps extends MessageActionsState {
  item: TimelineItem;
  highlighted: boolean;
  handlers: MessageCardHandlers;
  /** Shows the content as plain text for now (the card is far from the visible part). */
  plain: boolean;
}

function roleLabel(role: string): string {
  return role === "assistant" ? "MODEL" : role.toUpperCase();
}

/** One message; its Markdown is redrawn only when its own content changes. */
export const MessageCard = memo(function MessageCard(props: MessageCardProps) {
  const { item, handlers, branchPoint } = props;
  const side = item.role === "user" ? "user" : item.role === "assistant" ? "assistant" : "system";
  const historyAttribute = item.historyIndex === undefined ? undefined : String(item.historyIndex);
  return (
    <article
      className={`vude-message vude-message-${side} kavri-message${props.highlighted ? " vude-message-highlighted" : ""}`}
      data-history-index={historyAttribute}
      tabIndex={-1}
    >
      <header className="vude-message-header">
        <span className="vude-role-label">{roleLabel(item.role)}</span>
        <div className="vude-message-actions" role="group" aria-label="Message actions">
          <button type="button" onClick={() => handlers.onCopy(item)}>
            {props.copied ? "Copied" : "Copy"}
          </button>
          <button type="button" onClick={() => handlers.onQuote(item.content)}>
            Quote
          </button>
          {branchPoint !== undefined && props.canBranch && (
            <button
              type="button"
              disabled={props.branching || props.retrying}
              onClick={() => handlers.onBranch(branchPoint)}
            >
              {props.branching ? "Branching..." : "Branch"}
            </button>
          )}
          {props.retryOffered && (
            <button type="button" disabled={!props.canRetry} onClick={handlers.onRetry}>
              {props.retrying ? "Retrying..." : "Retry"}
            </button>
          )}
        </div>
      </header>
      <MessageAttachments attachments={item.attachments} />
      {props.plain ? (
        <PlainText content={item.content} />
      ) : (
        <MessageContent content={item.content} streaming={item.live && item.role === "assistant"} />
      )}
    </article>
  );
});

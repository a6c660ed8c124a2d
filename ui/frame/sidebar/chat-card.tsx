import { Copy, X } from "lucide-react";
import { memo } from "react";
import type { ThreadRecord } from "../../api/thread-record";
import { displayTitleOfThread } from "../chats/title-rules";
import { relativeDate } from "./relative-date";
import "./chat-card.css";

export interface ChatCardHandlers {
  onOpen: (record: ThreadRecord) => void;
  onDuplicate: (record: ThreadRecord) => void;
  onDelete: (record: ThreadRecord) => void;
}

interface ChatCardProps extends ChatCardHandlers {
  record: ThreadRecord;
  active: boolean;
  top: number;
}

/** One chat in the sidebar; titles and prompts are drawn as text, never as markup. */
export const ChatCard = memo(function ChatCard({ record, active, top, onOpen, onDuplicate, onDelete }: ChatCardProps) {
  const title = displayTitleOfThread(record);
  const prompt =
    typeof record.last_prompt === "string" && record.last_prompt !== "" ? record.last_prompt : "Empty draft chat";
  const model = typeof record.vude_model === "string" && record.vude_model !== "" ? record.vude_model : "Select model";
  return (
    <div
      className="kavri-chat-card sidebar-chat-card"
      data-active={active ? "true" : "false"}
      data-thread-id={record.thread_id}
      style={{ transform: `translateY(${top}px)` }}
    >
      <button
        type="button"
        className="kavri-item sidebar-chat-open"
        aria-current={active ? "true" : undefined}
        onClick={() => onOpen(record)}
      >
        <span className="sidebar-chat-title">{title}</span>
        <span className="sidebar-chat-prompt">{prompt}</span>
        <span className="sidebar-chat-foot">
          <span className="kavri-model-name sidebar-chat-model">{model}</span>
          <span className="sidebar-chat-date">{relativeDate(record.updated_at)}</span>
        </span>
      </button>
      <span className="sidebar-chat-actions">
        <button
          type="button"
          className="sidebar-icon-button"
          aria-label={`Duplicate ${title}`}
          title={`Duplicate ${title}`}
          onClick={() => onDuplicate(record)}
        >
          <Copy size={12} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="sidebar-icon-button"
          aria-label={`Delete ${title}`}
          title={`Delete ${title}`}
          onClick={() => onDelete(record)}
        >
          <X size={12} aria-hidden="true" />
        </button>
      </span>
    </div>
  );
});

import { Plus, Search } from "lucide-react";
import { useMemo } from "react";
import type { ThreadRecord } from "../../api/thread-record";
import { useSearchPaletteState } from "../search/search-palette-state";
import { useUiStateStore } from "../store/ui-state-store";
import { backendChatWrites, duplicateAndOpen, openChat, startNewChat } from "./chat-actions";
import { ChatCard, type ChatCardHandlers } from "./chat-card";
import { useChatDeletionState } from "./chat-deletion-state";
import { chatCountLine } from "./shown-chat-list";
import { useChatActionDependencies } from "./use-chat-actions";
import { useWindowedRows } from "./windowed-rows";
import "./chat-section.css";

/** A card and the gap below it; cards have a fixed height so only those in view are drawn. */
export const chatCardRowHeight = 74;

export function useChatCardHandlers(): ChatCardHandlers {
  const deps = useChatActionDependencies();
  const askToDelete = useChatDeletionState((state) => state.askToDelete);
  return useMemo(
    () => ({
      onOpen: (record: ThreadRecord) => openChat(record, deps),
      onDuplicate: (record: ThreadRecord) => void duplicateAndOpen(record, deps, backendChatWrites),
      onDelete: askToDelete,
    }),
    [deps, askToDelete],
  );
}

/** The expanded sidebar's chats: head, search launcher and the cards. */
export function ChatSection({ chats }: { chats: ThreadRecord[] }) {
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const currentThreadId = useUiStateStore((state) => state.currentThreadId);
  const openPalette = useSearchPaletteState((state) => state.openPalette);
  const handlers = useChatCardHandlers();
  const hasProfile = currentUserId !== "";
  const newChat = () => startNewChat(useUiStateStore);

  return (
    <section className="sidebar-chats" aria-label="Chats">
      <div className="sidebar-chats-head">
        <div className="sidebar-chats-heading">
          <span className="sidebar-chats-label">Chats</span>
          <span className="sidebar-chats-count">{chatCountLine(chats.length)}</span>
        </div>
        <button
          type="button"
          className="sidebar-icon-button sidebar-new-chat"
          aria-label="New chat"
          title="New chat"
          disabled={!hasProfile}
          onClick={newChat}
        >
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
      <button type="button" className="kavri-item sidebar-search-launcher" disabled={!hasProfile} onClick={openPalette}>
        <Search size={13} aria-hidden="true" />
        <span>Search chats</span>
        <kbd>Ctrl+K</kbd>
      </button>
      {chats.length === 0 ? (
        <div className="sidebar-chats-empty">
          <p>{hasProfile ? "No chats yet for this profile." : "Choose a profile in the workspace first."}</p>
          <button type="button" className="kavri-button kavri-button-compact" disabled={!hasProfile} onClick={newChat}>
            {hasProfile ? "Create first chat" : "Create chat"}
          </button>
        </div>
      ) : (
        <ChatCards chats={chats} currentThreadId={currentThreadId} handlers={handlers} />
      )}
    </section>
  );
}

function ChatCards({
  chats,
  currentThreadId,
  handlers,
}: {
  chats: ThreadRecord[];
  currentThreadId: string;
  handlers: ChatCardHandlers;
}) {
  const rows = useWindowedRows<HTMLDivElement>(chats.length, chatCardRowHeight);
  const drawn = chats.slice(rows.first, rows.end);
  return (
    <div className="sidebar-chat-scroller" ref={rows.scrollerRef}>
      <div className="sidebar-chat-rows" style={{ height: rows.totalHeight }}>
        {drawn.map((record, offset) => {
          const index = rows.first + offset;
          return (
            <ChatCard
              key={`${record.user_id}\u0000${record.thread_id}`}
              record={record}
              active={record.thread_id === currentThreadId}
              top={index * chatCardRowHeight}
              {...handlers}
            />
          );
        })}
      </div>
    </div>
  );
}

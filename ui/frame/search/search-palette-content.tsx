import * as Dialog from "@radix-ui/react-dialog";
import { useQuery } from "@tanstack/react-query";
import { Search, X } from "lucide-react";
import { useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { searchChatsQuery, type SearchAnswer } from "../../api/search";
import { displayTitle } from "../chats/title-rules";
import { returnFocusTo } from "../shared/focus-return";
import { useUiStateStore } from "../store/ui-state-store";
import { ChatGroupHead, CompactResultCard, CurrentChatCard } from "./search-result-cards";
import {
  activeItemAnnouncement,
  chatGroups,
  currentResults,
  minimumQueryLength,
  otherResults,
  searchItems,
  searchStatusLine,
  type SearchItem,
} from "./search-results";
import { useSearchPaletteState } from "./search-palette-state";
import { usePickSearchItem } from "./use-pick-search-item";
import "./search-palette.css";

const focusDelayMs = 16;
const searchFreshMs = 1_000;
const searchLimit = 8;

function returnFocus(event: Event) {
  event.preventDefault();
  returnFocusTo(useSearchPaletteState.getState().returnFocusTo);
}

/** The open palette: its field, its results and the keys that move through them. */
export default function PaletteContent({ onClose }: { onClose: () => void }) {
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const currentThreadId = useUiStateStore((state) => state.currentThreadId);
  const currentThreadTitle = useUiStateStore((state) => state.currentThreadTitle);
  const recentQueries = useUiStateStore((state) => state.recentSearchQueries);
  const [input, setInput] = useState("");
  const [activePosition, setActivePosition] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  // Typing stays ahead of the results: the query follows the input at a lower priority.
  const query = useDeferredValue(input).trim();
  const hasProfile = currentUserId !== "";
  const searchable = hasProfile && query.length >= minimumQueryLength;

  const search = useQuery({
    ...searchChatsQuery({ userId: currentUserId, query, currentThreadId, limit: searchLimit }),
    enabled: searchable,
    staleTime: searchFreshMs,
  });
  const answer: SearchAnswer | undefined = searchable ? search.data : undefined;
  const items = useMemo(() => searchItems(answer), [answer]);
  const current = useMemo(() => currentResults(answer), [answer]);
  const groups = useMemo(() => chatGroups(otherResults(answer)), [answer]);
  const total = items.length;
  const pick = usePickSearchItem(answer, query || input.trim(), onClose);

  useEffect(() => {
    const timer = window.setTimeout(() => inputRef.current?.focus(), focusDelayMs);
    return () => window.clearTimeout(timer);
  }, []);
  useEffect(() => setActivePosition(0), [query, total]);

  const latest = useRef({ items, activePosition, query, pick });
  latest.current = { items, activePosition, query, pick };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
        return;
      }
      const { items: list, activePosition: position, query: text, pick: pickItem } = latest.current;
      if (list.length === 0 || text.length < minimumQueryLength) return;
      if (event.key === "ArrowDown") {
        event.preventDefault();
        setActivePosition(Math.min(list.length - 1, position + 1));
      } else if (event.key === "ArrowUp") {
        event.preventDefault();
        setActivePosition(Math.max(0, position - 1));
      } else if (event.key === "Enter") {
        event.preventDefault();
        const item = list[position];
        if (item) pickItem(item);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [onClose]);

  const activeItem: SearchItem | undefined = items[activePosition];
  const status = searchStatusLine({ hasProfile, query, searching: searchable && search.isFetching, total });
  const typed = query.length >= minimumQueryLength;

  return (
    <Dialog.Content
      className="search-palette kavri-panel"
      aria-describedby={undefined}
      onOpenAutoFocus={(event) => event.preventDefault()}
      onCloseAutoFocus={returnFocus}
      onEscapeKeyDown={(event) => event.preventDefault()}
    >
      <div className="search-palette-head">
        <div>
          <span className="search-kicker">Search</span>
          <Dialog.Title className="search-palette-title">Search chats</Dialog.Title>
        </div>
        <button type="button" className="search-icon-button" aria-label="Close search" onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      <label className="search-input-row">
        <Search size={14} aria-hidden="true" />
        <input
          ref={inputRef}
          type="text"
          className="search-input"
          placeholder="Search this chat and all chats"
          aria-label="Search chats"
          value={input}
          spellCheck={false}
          onChange={(event) => setInput(event.target.value)}
        />
        {input !== "" ? (
          <button type="button" className="search-icon-button" aria-label="Clear search" onClick={() => setInput("")}>
            <X size={12} aria-hidden="true" />
          </button>
        ) : (
          <kbd className="search-hint">Ctrl+K</kbd>
        )}
      </label>
      <p
        className="search-status"
        role="status"
        data-query={query}
        data-settled={searchable && search.isFetching ? "false" : "true"}
      >
        {status}
      </p>
      <p className="search-announcement kavri-visually-hidden" role="status">
        {typed ? activeItemAnnouncement(activeItem, activePosition, total) : ""}
      </p>
      {query === "" && recentQueries.length > 0 ? (
        <div className="search-recent">
          <span className="search-kicker">Recent</span>
          {recentQueries.map((text) => (
            <button key={text} type="button" className="kavri-pill search-chip" onClick={() => setInput(text)}>
              {text}
            </button>
          ))}
        </div>
      ) : null}
      <div className="search-sections">
        <section className="search-section" aria-label="This chat">
          <div className="search-section-head">
            <span className="search-kicker">This chat</span>
            <span className="search-section-title">
              {displayTitle(currentThreadTitle, currentThreadId, "Current chat")}
            </span>
            <span className="search-section-count">{current.length}</span>
          </div>
          {current.length === 0 ? (
            <p className="search-empty">
              {typed ? "No hits in this chat." : "Start typing to search inside this chat."}
            </p>
          ) : (
            current.map((result, index) => (
              <CurrentChatCard
                key={index}
                result={result}
                query={query}
                active={activeItem?.scope === "current" && activePosition === index}
                onPick={() => pick({ scope: "current", result })}
              />
            ))
          )}
        </section>
        <section className="search-section" aria-label="All chats">
          <div className="search-section-head">
            <span className="search-kicker">All chats</span>
            <span className="search-section-title">Other conversations</span>
            <span className="search-section-count">{groups.length}</span>
          </div>
          {groups.length === 0 ? (
            <p className="search-empty">
              {typed ? "No hits in other chats." : "Search will also scan your other local chats."}
            </p>
          ) : (
            groups.map((group) => (
              <div
                key={group.threadId}
                className="search-group"
                data-active={
                  activeItem?.scope === "other" && activeItem.result.thread_id === group.threadId ? "true" : "false"
                }
              >
                <ChatGroupHead group={group} query={query} />
                {group.results.map((result, index) => (
                  <CompactResultCard
                    key={index}
                    result={result}
                    query={query}
                    active={activeItem?.result === result}
                    onPick={() => pick({ scope: "other", result })}
                  />
                ))}
              </div>
            ))
          )}
        </section>
      </div>
    </Dialog.Content>
  );
}

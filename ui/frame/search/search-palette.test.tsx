import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchAnswer, SearchChatsRequest, SearchResultRecord } from "../../api/search";
import { preloadLazyParts } from "../../test-support/lazy-parts";
import { useUiStateStore } from "../store/ui-state-store";
import { SearchPalette } from "./search-palette";
import { useSearchPaletteState } from "./search-palette-state";

const backend = vi.hoisted(() => ({ searchChats: vi.fn<(search: SearchChatsRequest) => Promise<SearchAnswer>>() }));
vi.mock("../../api/search", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../api/search")>();
  return {
    ...original,
    searchChatsQuery: (search: SearchChatsRequest) => ({
      queryKey: original.searchKeys.of(search.userId, search.currentThreadId ?? "", search.query),
      queryFn: () => backend.searchChats(search),
    }),
  };
});

preloadLazyParts("searchPaletteDialog");

function hit(threadId: string, historyIndex: number | null, snippet: string): SearchResultRecord {
  return {
    thread_id: threadId,
    thread_title: `Chat ${threadId}`,
    vude_model: "m",
    updated_at: "",
    match_type: "message",
    role: "user",
    snippet,
    history_index: historyIndex,
  };
}

const answer: SearchAnswer = {
  current_thread_results: [hit("here", 3, "first here"), hit("here", 5, "second here")],
  other_thread_results: [hit("x", 1, "in x"), hit("y", 0, "in y"), hit("x", 4, "<b>x again</b>")],
};

function renderPalette() {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <SearchPalette />
    </QueryClientProvider>,
  );
  return openPalette();
}

// The content is loaded before the tests; opening still draws it a moment
// later, which a busy machine can stretch past the default second.
function openPalette() {
  act(() => useSearchPaletteState.getState().openPalette());
  return screen.findByRole("textbox", { name: "Search chats" }, { timeout: 30_000 });
}

const press = (key: string) =>
  act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true, bubbles: true })));
const status = () => document.querySelector(".search-status")?.textContent;
const activeSnippets = () =>
  [...document.querySelectorAll('.search-card[data-active="true"] .search-card-snippet')].map(
    (element) => element.textContent,
  );

beforeAll(async () => {
  await import("./search-palette-content");
}, 60_000);

beforeEach(() => {
  backend.searchChats.mockReset();
  backend.searchChats.mockResolvedValue(answer);
  useUiStateStore.setState({
    currentUserId: "ana",
    currentThreadId: "here",
    currentThreadTitle: "Here",
    recentSearchQueries: [],
    searchJumpTarget: null,
  });
});

afterEach(() => {
  cleanup();
  useSearchPaletteState.getState().closePalette();
});

describe("the search palette", () => {
  it("sends nothing for one character and the trimmed text from two on", async () => {
    const input = await renderPalette();
    fireEvent.change(input, { target: { value: "a" } });
    expect(status()).toBe("Type at least 2 characters to search message content and chat titles.");
    fireEvent.change(input, { target: { value: "  ab  " } });
    await waitFor(() => expect(status()).toBe("5 matches across local chats."));
    expect(backend.searchChats).toHaveBeenCalledTimes(1);
    expect(backend.searchChats).toHaveBeenCalledWith({ userId: "ana", query: "ab", currentThreadId: "here", limit: 8 });
  });

  it("sends nothing without a profile", async () => {
    useUiStateStore.setState({ currentUserId: "" });
    const input = await renderPalette();
    fireEvent.change(input, { target: { value: "abc" } });
    expect(status()).toBe("Select a user before searching chats.");
    expect(backend.searchChats).not.toHaveBeenCalled();
  });

  it("walks the items in received order within bounds, shows markup as text, and picks with Enter", async () => {
    const input = await renderPalette();
    fireEvent.change(input, { target: { value: "in" } });
    await waitFor(() => expect(status()).toBe("5 matches across local chats."));
    expect(activeSnippets()).toEqual(["first here"]);
    press("ArrowUp");
    expect(activeSnippets()).toEqual(["first here"]);
    for (const expected of ["second here", "in x", "in y", "<b>x again</b>", "<b>x again</b>"]) {
      press("ArrowDown");
      expect(activeSnippets()).toEqual([expected]);
    }
    expect(document.querySelector(".search-palette b")).toBeNull();
    // The other chat's hits that arrived apart share one group.
    expect([...document.querySelectorAll(".search-group-title")].map((element) => element.textContent)).toEqual([
      "Chat x",
      "Chat y",
    ]);

    press("Enter");
    expect(useSearchPaletteState.getState().open).toBe(false);
    const state = useUiStateStore.getState();
    expect(state.currentThreadId).toBe("x");
    expect(state.searchJumpTarget).toEqual({ userId: "ana", threadId: "x", historyIndex: 4, query: "in" });
    expect(state.recentSearchQueries).toEqual(["in"]);
  });

  it("reopens empty with the recent chips, and a chip searches its text", async () => {
    useUiStateStore.setState({ recentSearchQueries: ["zebra", "fox"] });
    const input = await renderPalette();
    fireEvent.change(input, { target: { value: "zz" } });
    press("Escape");
    expect(useSearchPaletteState.getState().open).toBe(false);

    const reopened = await openPalette();
    expect((reopened as HTMLInputElement).value).toBe("");
    const chips = [...document.querySelectorAll(".search-chip")];
    expect(chips.map((chip) => chip.textContent)).toEqual(["zebra", "fox"]);
    fireEvent.click(chips[1]);
    expect((reopened as HTMLInputElement).value).toBe("fox");
    await waitFor(() => expect(backend.searchChats).toHaveBeenCalledWith(expect.objectContaining({ query: "fox" })));
  });

  it("reads a failed search as no matches", async () => {
    backend.searchChats.mockRejectedValue(new Error("boom"));
    const input = await renderPalette();
    fireEvent.change(input, { target: { value: "ab" } });
    await waitFor(() => expect(status()).toBe("No matching threads or messages in local history."));
    expect(screen.getByText("No hits in this chat.")).toBeTruthy();
  });

  it("announces the chosen hit as the arrows move", async () => {
    const input = await renderPalette();
    const announcement = () => document.querySelector(".search-announcement");
    expect(announcement()?.getAttribute("role")).toBe("status");
    expect(announcement()?.textContent).toBe("");
    fireEvent.change(input, { target: { value: "in" } });
    await waitFor(() =>
      expect(announcement()?.textContent).toBe("1 of 5, This chat: Chat here. first here. Jump to match."),
    );
    press("ArrowDown");
    press("ArrowDown");
    expect(announcement()?.textContent).toBe("3 of 5, Other chat: Chat x. in x. Jump to match.");
  });

  it.each([
    ["what held it before", true, "opener"],
    ["the page when that has gone", false, "kavri-main"],
  ])("hands the focus back on closing to %s", async (_case, openerStays, focusedId) => {
    const main = document.body.appendChild(
      Object.assign(document.createElement("main"), { id: "kavri-main", tabIndex: -1 }),
    );
    const opener = document.body.appendChild(Object.assign(document.createElement("button"), { id: "opener" }));
    opener.focus();
    const input = await renderPalette();
    await waitFor(() => expect(document.activeElement).toBe(input));
    if (!openerStays) opener.remove();
    press("Escape");
    await waitFor(() => expect(document.activeElement?.id).toBe(focusedId));
    main.remove();
    opener.remove();
  });
});

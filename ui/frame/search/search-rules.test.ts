import { describe, expect, it } from "vitest";
import type { SearchAnswer, SearchResultRecord } from "../../api/search";
import type { ThreadRecord } from "../../api/thread-record";
import { highlightParts } from "./highlight";
import {
  activeItemAnnouncement,
  chatGroups,
  pickPlan,
  resultAction,
  resultBadge,
  searchItems,
  searchStatusLine,
} from "./search-results";

function hit(
  threadId: string,
  historyIndex: number | null,
  fields: Partial<SearchResultRecord> = {},
): SearchResultRecord {
  return {
    thread_id: threadId,
    thread_title: `Title ${threadId}`,
    vude_model: "m",
    updated_at: "2026-03-07T10:00:00Z",
    match_type: "message",
    role: "user",
    snippet: `snippet ${threadId} ${historyIndex}`,
    history_index: historyIndex,
    ...fields,
  };
}

const answer: SearchAnswer = {
  current_thread_results: [hit("here", 4), hit("here", null, { match_type: "thread" }), hit("here", 1)],
  other_thread_results: [hit("x", 2), hit("y", 0), hit("x", 7), hit("y", null)],
};

describe("search items and groups", () => {
  it("orders this chat's hits first, then the others as received", () => {
    expect(
      searchItems(answer).map(({ scope, result }) => `${scope}:${result.thread_id}:${result.history_index}`),
    ).toEqual([
      "current:here:4",
      "current:here:null",
      "current:here:1",
      "other:x:2",
      "other:y:0",
      "other:x:7",
      "other:y:null",
    ]);
  });

  it("gathers other chats' hits that arrive apart into one group per chat", () => {
    const groups = chatGroups(answer.other_thread_results!);
    expect(
      groups.map((group) => [group.threadId, group.title, group.results.map((result) => result.history_index)]),
    ).toEqual([
      ["x", "Title x", [2, 7]],
      ["y", "Title y", [0, null]],
    ]);
  });

  it("reads missing or broken lists as empty", () => {
    expect(searchItems(undefined)).toEqual([]);
    expect(searchItems({ current_thread_results: null as unknown as [] })).toEqual([]);
  });

  it.each([
    [{ match_type: "thread", role: "assistant" }, "Vude"],
    [{ match_type: "message", role: "assistant" }, "Model"],
    [{ match_type: "message", role: "user" }, "User"],
    [{ match_type: "message", role: undefined }, "User"],
  ])("badges %o as %s", (fields, badge) => {
    expect(resultBadge(hit("a", 1, fields))).toBe(badge);
  });

  it("jumps to a message and opens a chat for a whole-chat hit", () => {
    expect(resultAction(hit("a", 0))).toBe("Jump to match");
    expect(resultAction(hit("a", null))).toBe("Open chat");
  });
});

describe("the status line", () => {
  const base = { hasProfile: true, query: "ab", searching: false, total: 0 };
  it.each([
    [{ hasProfile: false, query: "ab" }, "Select a user before searching chats."],
    [{ query: "" }, "Search this chat and the rest of your local conversation archive."],
    [{ query: "a" }, "Type at least 2 characters to search message content and chat titles."],
    [{ searching: true }, "Searching local chats..."],
    [{ total: 0 }, "No matching threads or messages in local history."],
    [{ total: 1 }, "1 match across local chats."],
    [{ total: 5 }, "5 matches across local chats."],
  ])("reads %o as %s", (fields, text) => {
    expect(searchStatusLine({ ...base, ...fields })).toBe(text);
  });
});

describe("the announcement of the chosen hit", () => {
  it.each([
    [
      "a message of this chat",
      { scope: "current", result: hit("here", 4) },
      0,
      "1 of 7, This chat: Title here. snippet here 4. Jump to match.",
    ],
    [
      "another chat's title",
      { scope: "other", result: hit("x", null, { snippet: "  " }) },
      6,
      "7 of 7, Other chat: Title x. Open chat.",
    ],
    [
      "an untitled chat by its id",
      { scope: "other", result: hit("y", 0, { thread_title: "" }) },
      3,
      "4 of 7, Other chat: y. snippet y 0. Jump to match.",
    ],
  ] as const)("names %s: place, chat, text and action", (_case, item, position, text) => {
    expect(activeItemAnnouncement(item, position, 7)).toBe(text);
  });

  it("is silent without a chosen hit", () => {
    expect(activeItemAnnouncement(undefined, 0, 0)).toBe("");
  });
});

describe("highlighting", () => {
  const marked = (text: string, query: string) =>
    highlightParts(text, query)
      .map((part) => (part.marked ? `[${part.text}]` : part.text))
      .join("");

  it.each([
    ["xaby abz", "AB", "x[ab]y [ab]z"],
    ["aaaa", "aa", "[aa][aa]"],
    ["Hello", "", "Hello"],
    ["no match", "zz", "no match"],
    ['say "hi" (NEAR( *x*', "near(", 'say "hi" ([NEAR(] *x*'],
    ["<img src=x onerror=alert(1)>", "<img", "[<img] src=x onerror=alert(1)>"],
    ["a.b a*b", ".b", "a[.b] a*b"],
    ["İstanbul istanbul", "i̇s", "[İs]tanbul istanbul"],
  ])("marks %s for %s as %s", (text, query, expected) => {
    expect(marked(text, query)).toBe(expected);
  });

  it("keeps the text's own letters", () => {
    expect(highlightParts("Kavri KAVRI", "kavri")).toEqual([
      { text: "Kavri", marked: true },
      { text: " ", marked: false },
      { text: "KAVRI", marked: true },
    ]);
  });
});

describe("picking a hit", () => {
  const listed: ThreadRecord = {
    user_id: "ana",
    thread_id: "x",
    title: "Listed x",
    vude_model: "listed-model",
    temperature: 0.2,
    last_mode: "vude",
    updated_at: "",
    last_prompt: "p",
    last_run_id: "r",
  };
  const context = { answer, chatList: [listed], currentUserId: "ana", searchText: "snip" };

  it("jumps within this chat at the hit's place among its hits", () => {
    const plan = pickPlan({ scope: "current", result: hit("here", 1) }, context);
    expect(plan.jumpTarget).toEqual({
      userId: "ana",
      threadId: "here",
      historyIndex: 1,
      historyIndices: [4, 1],
      activePosition: 1,
      query: "snip",
    });
  });

  it("opens a whole-chat hit with no message to jump to", () => {
    const plan = pickPlan({ scope: "current", result: hit("here", null) }, context);
    expect(plan.jumpTarget).toEqual({ userId: "ana", threadId: "here", historyIndex: null, query: "snip" });
  });

  it("uses the sidebar's record of another chat, or builds one from the hit", () => {
    expect(pickPlan({ scope: "other", result: hit("x", 7) }, context).record).toBe(listed);
    const built = pickPlan({ scope: "other", result: hit("y", 0, { vude_model: "hit-model" }) }, context);
    expect(built.record).toEqual({
      user_id: "ana",
      thread_id: "y",
      title: "Title y",
      vude_model: "hit-model",
      temperature: null,
      last_mode: "vude",
      updated_at: "2026-03-07T10:00:00Z",
      last_prompt: "",
      last_run_id: "",
    });
    expect(built.jumpTarget).toEqual({ userId: "ana", threadId: "y", historyIndex: 0, query: "snip" });
  });
});

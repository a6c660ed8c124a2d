import { describe, expect, it } from "vitest";
import {
  chatStageLabel,
  durationChip,
  runStatusLabel,
  startTimeChip,
  thinkingEntries,
  type RunRecordLike,
} from "./thinking-entries";

const thinking = (...texts: string[]) => texts.map((text) => ({ type: "thinking_token", payload: { text } }));

const saved: RunRecordLike[] = [
  {
    run_id: "r1",
    mode: "vude",
    status: "completed",
    vude_model: "m",
    events: [...thinking(" plan", " it "), { type: "token", payload: { text: "x" } }],
  },
  { run_id: "c1", mode: "compact", status: "completed", events: thinking("folding") },
  { run_id: "r2", mode: "vude", status: "failed", events: [] },
];

const idleLive = {
  liveChatRun: false,
  liveRunId: "",
  liveThinking: "",
  shownRun: undefined,
  effectiveModel: "m",
  now: new Date(0),
};

describe("thinking entries", () => {
  it("keeps chat runs with a trace, joined and trimmed", () => {
    const entries = thinkingEntries(saved, idleLive);
    expect(entries.map((entry) => [entry.runId, entry.trace])).toEqual([["r1", "plan it"]]);
  });

  it("appends a live entry from the longer trace", () => {
    const live = {
      ...idleLive,
      liveChatRun: true,
      liveRunId: "r3",
      liveThinking: "thinking hard ",
      shownRun: { run_id: "r3", events: thinking("thin") },
    };
    const entries = thinkingEntries(saved, live);
    expect(entries.at(-1)).toMatchObject({
      runId: "r3",
      trace: "thinking hard",
      status: "running",
      live: true,
      model: "m",
      startedAt: "1970-01-01T00:00:00.000Z",
    });
  });

  it("replaces the saved entry of the live run, keeping its trace when the live one is empty", () => {
    const live = { ...idleLive, liveChatRun: true, liveRunId: "r1" };
    const entries = thinkingEntries(saved, live);
    expect(entries).toHaveLength(1);
    expect(entries[0]).toMatchObject({ runId: "r1", trace: "plan it", live: true, status: "running" });
  });

  it("adds no live entry without any trace", () => {
    expect(thinkingEntries([], { ...idleLive, liveChatRun: true, liveRunId: "r9" })).toEqual([]);
  });
});

describe("panel labels", () => {
  it.each([
    ["completed", "Completed"],
    ["cancelling", "Stopping"],
    ["waiting_for-model now", "Waiting For Model Now"],
    ["", "Trace"],
  ])("status %j reads %s", (status, label) => {
    expect(runStatusLabel(status)).toBe(label);
  });

  it.each([
    [undefined, ""],
    [0, ""],
    [640, "640 ms"],
    [1530, "1.5 s"],
  ])("duration %s reads %j", (duration, text) => {
    expect(durationChip(duration)).toBe(text);
  });

  it("writes a start time with month, day and minutes, nothing when unreadable", () => {
    expect(startTimeChip("2025-03-07T14:05:09Z", "en-US")).toMatch(/^Mar 7, \d{1,2}:05\s?(AM|PM)$/);
    expect(startTimeChip("soon", "en-US")).toBe("");
  });
});

describe("waiting line words", () => {
  it.each([
    ["queued", "Queued"],
    ["running", "Deciding"],
    ["waiting_for_approval", "Waiting for your approval"],
    ["calling_tool", "Calling a tool"],
    ["stopping", "Stopping"],
  ])("names the stage %s", (stage, label) => {
    expect(chatStageLabel(stage)).toBe(label);
  });
});

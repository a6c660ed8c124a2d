import { describe, expect, it } from "vitest";
import {
  currentReveal,
  firstRevealCount,
  revealMore,
  revealThrough,
  startReveal,
  type RevealState,
} from "./progressive-reveal";

describe("progressive reveal of a long chat", () => {
  it.each([
    ["an empty chat", 0, 0],
    ["a chat shorter than a screen", 12, 0],
    ["a long chat", 2000, 2000 - firstRevealCount],
  ])("first draws the newest cards of %s", (_name, count, from) => {
    const state = startReveal("ana/main", count);
    expect(state.revealedFrom).toBe(from);
    expect(state.firstPassFrom).toBe(from);
  });

  it("reaches the oldest card in batches and stops there", () => {
    let state = startReveal("ana/main", 2000);
    const seen = [state.revealedFrom];
    while (state.revealedFrom > 0) {
      state = revealMore(state, 1);
      seen.push(state.revealedFrom);
    }
    expect(seen.every((from, index) => index === 0 || from < seen[index - 1])).toBe(true);
    expect(state.revealedFrom).toBe(0);
    expect(state.firstPassFrom).toBe(2000 - firstRevealCount);
  });

  it.each([
    ["a quick batch", 1, 600],
    ["a batch within budget", 50, 300],
    ["a slow batch", 200, 200],
  ])("sizes the next batch after %s", (_name, lastBatchMs, size) => {
    expect(revealMore(startReveal("ana/main", 2000), lastBatchMs).batchSize).toBe(size);
  });

  it("keeps the batch size within bounds", () => {
    let state = startReveal("ana/main", 100_000);
    for (let round = 0; round < 20; round += 1) state = revealMore(state, 0);
    expect(state.batchSize).toBe(1000);
    for (let round = 0; round < 20; round += 1) state = revealMore(state, 1000);
    expect(state.batchSize).toBe(200);
  });

  it("starts over for another chat and once a loading history arrives, and keeps the state otherwise", () => {
    const loading = startReveal("ana/main", 0);
    expect(currentReveal(loading, "ana/main", 0)).toBe(loading);
    expect(currentReveal(loading, "ana/main", 500).revealedFrom).toBe(500 - firstRevealCount);
    const open = revealMore(startReveal("ana/main", 500));
    expect(currentReveal(open, "ana/main", 501)).toBe(open);
    expect(currentReveal(open, "ana/other", 40)).toEqual(startReveal("ana/other", 40));
  });

  it("still shows the newest cards of a history that shrank in place", () => {
    const open = startReveal("ana/main", 500);
    expect(currentReveal(open, "ana/main", 10).revealedFrom).toBe(0);
  });

  it("draws through a search hit at once, and only further back", () => {
    const open: RevealState = startReveal("ana/main", 2000);
    expect(revealThrough(open, 3).revealedFrom).toBe(3);
    expect(revealThrough(open, 1999)).toBe(open);
    expect(revealThrough(open, -1)).toBe(open);
  });
});

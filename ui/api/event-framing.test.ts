import { describe, expect, test } from "vitest";
import { blockData, takeCompleteBlocks } from "./event-framing";

describe("cutting blocks", () => {
  test.each([
    ["LF LF", "a\n\nb\n\n", ["a", "b"], ""],
    ["CR LF CR LF", "a\r\n\r\nb\r\n\r\n", ["a", "b"], ""],
    ["CR LF then LF", "a\r\n\nb", ["a"], "b"],
    ["LF then CR LF", "a\n\r\nb", ["a"], "b"],
    ["lines inside a block stay together", "data: 1\nid: 7\r\ndata: 2\n\n", ["data: 1\nid: 7\r\ndata: 2"], ""],
    ["half a CR LF CR LF waits", "a\r\n\r", [], "a\r\n\r"],
    ["a single line break waits", "a\n", [], "a\n"],
    ["a lone CR is no line break", "a\r\rb", [], "a\r\rb"],
  ])("%s", (_case, buffer, blocks, rest) => {
    expect(takeCompleteBlocks(buffer)).toEqual({ blocks, rest });
  });
});

describe("data of a block", () => {
  test.each([
    ["no space after data:", "data:{}", "{}"],
    ["one space", "data: {}", "{}"],
    ["several spaces", "data:    {}", "{}"],
    ["a tab", "data:\t{}", "{}"],
    ["spaces and tabs", "data: \t \t{}", "{}"],
    ["several data lines joined by LF", "data: [1,\r\ndata:  2]", "[1,\n2]"],
    ["comments, event, id and retry lines ignored", ": ping\nevent: token\nid: 3\nretry: 10\ndata: {}", "{}"],
    ["an empty data line counts", "data:", ""],
  ])("%s", (_case, block, data) => {
    expect(blockData(block)).toBe(data);
  });

  test.each([
    ["only a comment", ": keep-alive"],
    ["only an event line", "event: token"],
    ["only blank lines", "\n\n"],
    ["a field that merely starts like data", "database: x"],
  ])("no data: %s", (_case, block) => {
    expect(blockData(block)).toBeNull();
  });
});

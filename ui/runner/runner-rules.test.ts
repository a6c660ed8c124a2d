import { afterEach, describe, expect, it, vi } from "vitest";
import { openRunnerWindow } from "./open-runner-window";
import { previewAddress, previewDocument } from "./preview-document";
import { RUNNABLE_LANGUAGES, resolveLanguage } from "./runnable-languages";
import { leaveRunnerPayload, newRunnerToken, runnerEntryKey, takeRunnerPayload } from "./runner-handoff";
import {
  footerTexts,
  headerAction,
  initialRunnerState,
  outputBlock,
  outputPlaceholder,
  statusPill,
} from "./runner-state";

describe("language resolution", () => {
  it.each<[string | undefined, string | null]>([
    ["python", "python"],
    ["  PY ", "python"],
    ["python3", "python"],
    ["node", "javascript"],
    ["c++", "cpp"],
    ["C#", "csharp"],
    ["zsh", "bash"],
    ["kts", "kotlin"],
    ["exs", "elixir"],
    ["htm", "html"],
    ["HTML", "html"],
    ["r", "r"],
    ["text", null],
    ["", null],
    ["   ", null],
    [undefined, null],
    ["toString", null],
  ])("%j resolves to %j", (label, expected) => {
    expect(resolveLanguage(label)).toBe(expected);
  });

  it("lists twenty languages with html last", () => {
    expect(RUNNABLE_LANGUAGES).toHaveLength(20);
    expect(RUNNABLE_LANGUAGES.at(-1)).toBe("html");
  });
});

describe("hand-off", () => {
  afterEach(() => window.localStorage.clear());

  it("draws tokens of sixteen lowercase hexadecimal digits", () => {
    const tokens = new Set(Array.from({ length: 20 }, newRunnerToken));
    for (const token of tokens) expect(token).toMatch(/^[0-9a-f]{16}$/);
    expect(tokens.size).toBe(20);
  });

  it("hands the payload over once", () => {
    leaveRunnerPayload("00ff", { language: "python", code: "print(1)" });
    expect(window.localStorage.getItem("kavri-runner:00ff")).toBe('{"language":"python","code":"print(1)"}');
    expect(takeRunnerPayload("00ff")).toEqual({ language: "python", code: "print(1)" });
    expect(takeRunnerPayload("00ff")).toBeNull();
  });

  it("drops an entry that is not JSON", () => {
    window.localStorage.setItem(runnerEntryKey("ab"), "{not json");
    expect(takeRunnerPayload("ab")).toBeNull();
    expect(window.localStorage.getItem(runnerEntryKey("ab"))).toBeNull();
  });
});

describe("opening a runner window", () => {
  afterEach(() => {
    delete window.__KAVRI_BRIDGE__;
    window.localStorage.clear();
  });

  it("asks the shell for a runner window on the payload's token", async () => {
    const invoke = vi.fn((_name: string, _args: Record<string, unknown>) => Promise.resolve(null));
    window.__KAVRI_BRIDGE__ = { invoke };
    await openRunnerWindow({ language: "python", code: "print(1)" });
    expect(invoke).toHaveBeenCalledTimes(1);
    const [name, args] = invoke.mock.calls[0];
    const token = String(args.label).replace(/^runner-/, "");
    expect(name).toBe("window_create");
    expect(token).toMatch(/^[0-9a-f]{16}$/);
    expect(args).toEqual({
      label: `runner-${token}`,
      title: "Kavri Run - python",
      url: `index.html#/runner/${token}`,
      width: 960,
      height: 680,
      resizable: true,
      focus: true,
    });
    expect(takeRunnerPayload(token)).toEqual({ language: "python", code: "print(1)" });
  });

  it.each<[unknown, string]>([
    ["Labels must be new.", "Labels must be new."],
    ["", "unknown"],
    [undefined, "unknown"],
  ])("fails with the shell's text %j as %j and leaves no entry behind", async (refusal, message) => {
    window.__KAVRI_BRIDGE__ = { invoke: () => Promise.reject(refusal) };
    await expect(openRunnerWindow({ language: "go", code: "package main" })).rejects.toThrow(message);
    expect(Object.keys(window.localStorage)).toEqual([]);
  });
});

describe("runner texts", () => {
  it.each<[unknown, unknown, { stream: string; text: string }]>([
    ["stdout", "line\r", { stream: "stdout", text: "line" }],
    ["stderr", "a\r\r", { stream: "stderr", text: "a\r" }],
    ["stdout", "a\rb\n", { stream: "stdout", text: "a\rb\n" }],
    [undefined, 42, { stream: "stdout", text: "" }],
  ])("an output event on %j with %j is the block %j", (stream, chunk, expected) => {
    expect(outputBlock(stream, chunk)).toEqual(expected);
  });

  it.each([
    ["loading", null, "Starting...", "pending"],
    ["idle", null, "Ready", "pending"],
    ["running", null, "Running", "running"],
    ["finished", 0, "Done", "ok"],
    ["finished", 137, "Exit 137", "fail"],
    ["error", null, "Error", "fail"],
    ["docker-down", null, "Docker down", "fail"],
  ] as const)("phase %s with exit %s shows %s (%s)", (phase, exitCode, text, tone) => {
    expect(statusPill({ phase, exitCode })).toEqual({ text, tone });
  });

  it.each([
    ["loading", false, null],
    ["loading", true, "reload"],
    ["idle", true, "reload"],
    ["running", false, "stop"],
    ["finished", false, "rerun"],
    ["error", false, "rerun"],
    ["error", true, "reload"],
    ["docker-down", false, "rerun"],
  ] as const)("phase %s (HTML: %s) offers %s", (phase, isHtml, action) => {
    expect(headerAction(phase, isHtml)).toBe(action);
  });

  it("shows a placeholder only while there is no output and no error phase", () => {
    expect(outputPlaceholder({ phase: "running", output: [] })).toBe("Waiting for output...");
    expect(outputPlaceholder({ phase: "finished", output: [] })).toBe("No output.");
    expect(outputPlaceholder({ phase: "loading", output: [] })).toBe("No output.");
    expect(outputPlaceholder({ phase: "error", output: [] })).toBeNull();
    expect(outputPlaceholder({ phase: "running", output: [{ stream: "stdout", text: "x" }] })).toBeNull();
  });

  it.each([
    ["awaiting a sandbox", {}, false, ["Awaiting Docker"]],
    ["for HTML", {}, true, ["Client sandbox"]],
    [
      "for a finished run",
      { runId: "0123456789abcdef", durationMs: 1234, exitCode: 137 },
      false,
      ["Run 01234567", "1.23s", "exit 137"],
    ],
    ["naming the engine", { runId: "r1", engine: "bubblewrap" }, false, ["Run r1", "bubblewrap"]],
    ["awaiting a named engine", { engine: "bubblewrap" }, false, ["Awaiting bubblewrap"]],
  ])("footer %s", (_case, fields, isHtml, expected) => {
    expect(footerTexts({ ...initialRunnerState, ...fields }, isHtml)).toEqual(expected);
  });
});

describe("HTML preview document", () => {
  const policyTag = `<meta http-equiv="Content-Security-Policy" content="connect-src 'none'; form-action 'none'">`;

  it.each([
    ["<p>hi</p>", `${policyTag}<p>hi</p>`],
    ["<!DOCTYPE html>\n<html><body>x</body></html>", `<!DOCTYPE html>${policyTag}\n<html><body>x</body></html>`],
    ["  <!doctype html><p>y", `  <!doctype html>${policyTag}<p>y`],
    ["<p><!doctype html></p>", `${policyTag}<p><!doctype html></p>`],
  ])("puts the policy in front of %j", (code, expected) => {
    expect(previewDocument(code)).toBe(expected);
  });

  it("travels whole in the preview page's fragment, whatever characters it holds", () => {
    const code = "<p title='a#b'>50% & <b>more</b>?</p>\n<script>document.title = \"é ✓\";</script>";
    const address = previewAddress(code);
    expect(address.startsWith("runner-preview.html#")).toBe(true);
    expect(address.indexOf("#")).toBe(address.lastIndexOf("#"));
    expect(decodeURIComponent(address.slice(address.indexOf("#") + 1))).toBe(previewDocument(code));
  });
});

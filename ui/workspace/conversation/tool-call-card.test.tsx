import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  installFakeFetch,
  installFakeShell,
  jsonResponse,
  runtimeRecord,
  type SentRequest,
} from "../../api/fake-backend";
import type { ToolCallView } from "../../frame/store/ui-state-fields";
import type { TimelineItem } from "./timeline";
import { ToolCallCard } from "./tool-call-card";

// A guard against a hang only: the first answer comes through the runtime
// discovery and the fake fetch, which a busy machine can make slow.
const patience = { timeout: 30_000 };

const origin = "http://127.0.0.1:4400";
let sent: SentRequest[];
let answer: () => Response;

beforeEach(() => {
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4400)) });
  answer = () => jsonResponse({ call_id: "c1", decision: "allow_once" });
  sent = installFakeFetch(() => answer());
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

const pending: ToolCallView = {
  callId: "c/1",
  step: 2,
  stepLimit: 8,
  serverId: "files",
  serverName: "Files",
  toolName: "write_file",
  toolTitle: "",
  arguments: { path: "/home/ana/notes/a.md", content: "x".repeat(300) },
  decision: "",
  automatic: false,
  started: false,
  progress: null,
  status: "",
  isError: false,
  result: "",
  resultSize: 0,
  durationMs: 0,
};

function item(call: Partial<ToolCallView>, live = true): TimelineItem {
  return {
    key: "live-tool-c1",
    role: "tool",
    kind: "tool_call",
    content: "",
    attachments: [],
    runId: "run 7",
    toolCall: { ...pending, ...call },
    live,
    dismissible: false,
  };
}

const card = () => screen.getByRole("article", { name: /^Tool call:/ });
const buttonNames = () =>
  within(card())
    .queryAllByRole("button")
    .map((button) => button.textContent);

describe("a tool call's card", () => {
  it("shows what is called, with what, at which step, and asks", () => {
    render(<ToolCallCard item={item({})} />);
    expect(card().getAttribute("aria-label")).toBe("Tool call: write_file");
    expect(within(card()).getByText("Files")).toBeTruthy();
    expect(within(card()).getByText("Step 2 of 8")).toBeTruthy();
    expect(within(card()).getByLabelText("Arguments").textContent).toBe(
      JSON.stringify({ path: "/home/ana/notes/a.md", content: "x".repeat(300) }, null, 2),
    );
    expect(within(card()).getByText("Waiting for your approval")).toBeTruthy();
    expect(buttonNames()).toEqual(["Allow once", "Allow in this chat", "Deny"]);
    expect(within(card()).getByRole("group", { name: "Decide on write_file" })).toBeTruthy();
  });

  it.each<[string, Partial<ToolCallView>, string, string[]]>([
    ["allowed and running", { decision: "allow_once", started: true }, "Allowed once · Running...", []],
    [
      "running with progress",
      { decision: "allow_chat", progress: { progress: 1, total: 4, message: "Writing" } },
      "Allowed in this chat · Running... · 25% Writing",
      [],
    ],
    [
      "done",
      {
        toolTitle: "Write file",
        decision: "allow_once",
        status: "completed",
        result: "ok",
        resultSize: 1200,
        durationMs: 1500,
      },
      "Allowed once · Done · 1.5 s",
      ["Result · 1.2 KB"],
    ],
    [
      "allowed earlier in the chat",
      { decision: "allow_chat", automatic: true, status: "completed", result: "ok", resultSize: 2 },
      "Already allowed in this chat · Done",
      ["Result · 2 B"],
    ],
    [
      "an error result",
      { decision: "allow_once", status: "completed", isError: true, result: "No such file", durationMs: 20 },
      "Allowed once · Failed · 20 ms",
      ["Error · 12 B"],
    ],
    [
      "a failed call",
      { decision: "allow_once", status: "failed", result: "The server did not answer in time.", resultSize: 34 },
      "Allowed once · Failed",
      ["Error · 34 B"],
    ],
    ["denied", { decision: "deny", status: "denied", result: "The person denied this tool call." }, "Denied", []],
    ["cancelled while waiting", { status: "cancelled" }, "Cancelled", []],
  ])("%s", (_case, call, outcome, buttons) => {
    render(<ToolCallCard item={item(call)} />);
    expect(card().querySelector(".vude-tool-call-outcome")?.textContent).toBe(outcome);
    expect(buttonNames()).toEqual(buttons);
  });

  it("keeps a result folded until asked and an error open", () => {
    const { unmount } = render(
      <ToolCallCard item={item({ decision: "allow_once", status: "completed", result: "line one", resultSize: 8 })} />,
    );
    const toggle = screen.getByRole("button", { name: "Result · 8 B" });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByText("line one").hidden).toBe(true);
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByText("line one").hidden).toBe(false);
    unmount();
    render(<ToolCallCard item={item({ decision: "allow_once", status: "failed", result: "Crashed" })} />);
    expect(screen.getByRole("button", { name: "Error · 7 B" }).getAttribute("aria-expanded")).toBe("true");
  });

  it("offers no decision for a saved call, nor a live one without its run", () => {
    render(<ToolCallCard item={item({}, false)} />);
    expect(buttonNames()).toEqual([]);
    cleanup();
    render(<ToolCallCard item={{ ...item({}), runId: undefined }} />);
    expect(buttonNames()).toEqual([]);
  });
});

describe("deciding", () => {
  it.each([
    ["Allow once", "allow_once"],
    ["Allow in this chat", "allow_chat"],
    ["Deny", "deny"],
  ])("%s sends %s for the call of the run", async (label, decision) => {
    render(<ToolCallCard item={item({})} />);
    fireEvent.click(screen.getByRole("button", { name: label }));
    await waitFor(() => expect(sent).toHaveLength(1), patience);
    expect([sent[0].method, sent[0].url.slice(origin.length), sent[0].body]).toEqual([
      "POST",
      "/runs/run%207/tool-calls/c%2F1/decision",
      JSON.stringify({ decision }),
    ]);
    // Until the run says the call is decided, a second answer cannot go out.
    for (const button of within(card()).getAllByRole("button"))
      expect((button as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows a refusal and lets the person answer again", async () => {
    answer = () => jsonResponse({ detail: "This tool call was already decided." }, 409);
    render(<ToolCallCard item={item({})} />);
    fireEvent.click(screen.getByRole("button", { name: "Deny" }));
    expect((await screen.findByRole("alert", {}, patience)).textContent).toBe("This tool call was already decided.");
    expect((screen.getByRole("button", { name: "Deny" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("moves the focus to Allow once, but not from someone typing", () => {
    const field = document.createElement("textarea");
    document.body.append(field);
    field.focus();
    render(<ToolCallCard item={item({})} />);
    expect(document.activeElement?.textContent).toBe("Allow once");

    cleanup();
    field.value = "half a sentence";
    field.focus();
    render(<ToolCallCard item={item({})} />);
    expect(document.activeElement).toBe(field);
    field.remove();
  });

  it("leaves the focus on the card when the decided call loses its buttons", () => {
    const { rerender } = render(<ToolCallCard item={item({})} />);
    const allow = screen.getByRole("button", { name: "Allow once" });
    expect(document.activeElement).toBe(allow);
    rerender(<ToolCallCard item={item({ decision: "allow_once" })} />);
    expect(document.activeElement).toBe(card());
  });
});

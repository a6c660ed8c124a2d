import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { RunEntryPoints } from "../run/use-run-entry-points";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import {
  createWorkspacePageStore,
  WorkspacePageStoreContext,
  type WorkspacePageStore,
} from "../page/workspace-page-store";
import { Composer } from "./composer";

let pageStore: WorkspacePageStore;
let runs: RunEntryPoints;

function chat(fields: Partial<WorkspaceChat> = {}): WorkspaceChat {
  return {
    userId: "ana",
    threadId: "trip",
    history: [],
    context: undefined,
    contextArrived: false,
    shownRun: undefined,
    liveRunActiveHere: false,
    chatHasHistory: false,
    supportsImages: false,
    reasoningSelectorShown: false,
    reasoningOptions: [],
    effectiveReasoningMode: "off",
    status: { canStartVude: true, composerPlaceholder: "Start with a question, a draft, or the next move." },
    ...fields,
  } as WorkspaceChat;
}

function show(value: WorkspaceChat = chat()) {
  return render(
    <WorkspacePageStoreContext.Provider value={pageStore}>
      <Composer chat={value} runs={runs} />
    </WorkspacePageStoreContext.Provider>,
  );
}

const prompt = () => screen.getByRole("textbox", { name: "Prompt" }) as HTMLTextAreaElement;

beforeEach(() => {
  pageStore = createWorkspacePageStore();
  runs = {
    send: vi.fn(async () => {}),
    sendPending: false,
    retry: vi.fn(async () => {}),
    retryPending: false,
    compact: vi.fn(async () => {}),
    compactPending: false,
    stop: vi.fn(async () => {}),
    stopPending: false,
  };
  useUiStateStore.setState({ isStreaming: false, currentRunId: null, currentRunMode: null });
});
afterEach(cleanup);

describe("composer", () => {
  it("sends on Enter alone and inserts a line break with a modifier", () => {
    show();
    fireEvent.change(prompt(), { target: { value: "hello" } });
    for (const modifier of ["shiftKey", "altKey", "ctrlKey", "metaKey"]) {
      expect(fireEvent.keyDown(prompt(), { key: "Enter", [modifier]: true })).toBe(true);
    }
    expect(runs.send).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(prompt(), { key: "Enter" })).toBe(false);
    expect(runs.send).toHaveBeenCalledWith("hello", []);
  });

  it("sends blanks only with an attachment", async () => {
    show();
    fireEvent.change(prompt(), { target: { value: "   " } });
    fireEvent.keyDown(prompt(), { key: "Enter" });
    expect(runs.send).not.toHaveBeenCalled();
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
    const attachment = {
      kind: "file" as const,
      name: "a.txt",
      media_type: "text/plain",
      text_content: "x",
      byte_size: 1,
    };
    pageStore.getState().addAttachments([attachment]);
    await waitFor(() => expect(screen.getByText("a.txt")).toBeTruthy());
    fireEvent.keyDown(prompt(), { key: "Enter" });
    expect(runs.send).toHaveBeenCalledWith("   ", [attachment]);
  });

  it("does not send when the status forbids it", () => {
    show(
      chat({
        status: {
          canStartVude: false,
          composerPlaceholder: "Choose a profile before sending the first message.",
        } as WorkspaceChat["status"],
      }),
    );
    fireEvent.change(prompt(), { target: { value: "hello" } });
    fireEvent.keyDown(prompt(), { key: "Enter" });
    expect(runs.send).not.toHaveBeenCalled();
    expect(prompt().placeholder).toBe("Choose a profile before sending the first message.");
  });

  it("shows Running... and Stop while a run is live anywhere", () => {
    useUiStateStore.setState({ isStreaming: true, currentRunId: "r1", currentRunMode: "compact" });
    show();
    expect((screen.getByRole("button", { name: "Compacting..." }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(runs.stop).toHaveBeenCalled();
  });

  it("offers Add image only for a model that sees images, and removes a card by its name", async () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Attach" }));
    expect((screen.getByRole("menuitem", { name: "Add image" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("menuitem", { name: "Add file" }) as HTMLButtonElement).disabled).toBe(false);
    pageStore
      .getState()
      .addAttachments([
        { kind: "file", name: "notes.md", media_type: "text/markdown", text_content: "x", byte_size: 1536 },
      ]);
    await waitFor(() => expect(screen.getByText("MD - 1.5 KB")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Remove notes.md" }));
    expect(pageStore.getState().attachments).toEqual([]);
  });

  it.each([
    ["levels", [{ label: "Low", value: "low" }], "Only a model with levels keeps its trace on."],
    ["on and off", [{ label: "Off", value: "off" }], ""],
  ])("tells in the reasoning menu of a model with %s whether its trace stays on", (_kind, reasoningOptions, note) => {
    show(chat({ reasoningSelectorShown: true, reasoningOptions, reasoningNote: note }));
    fireEvent.click(screen.getByTitle("Reasoning mode"));
    const describedBy = screen.getByRole("menu").getAttribute("aria-describedby");
    expect(describedBy ? document.getElementById(describedBy)?.textContent : "").toBe(note);
    expect(document.querySelectorAll(".vude-menu-note")).toHaveLength(note ? 1 : 0);
  });

  describe.each([
    {
      menu: "Attach",
      value: () => chat({ supportsImages: true }),
      open: () => screen.getByRole("button", { name: "Attach" }),
      items: ["Add image", "Add file"],
    },
    {
      menu: "Reasoning",
      value: () =>
        chat({
          reasoningSelectorShown: true,
          reasoningOptions: [
            { label: "Low", value: "low" },
            { label: "Medium", value: "medium" },
            { label: "High", value: "high" },
          ],
          effectiveReasoningMode: "medium",
        }),
      open: () => screen.getByTitle("Reasoning mode"),
      items: ["Low", "Medium", "High"],
    },
  ])("the $menu menu by keyboard", ({ value, open, items }) => {
    const focusedName = () => document.activeElement?.textContent?.trim();

    it("moves focus in, steps with the arrows, Home and End, and gives focus back on Escape", () => {
      useUiStateStore.setState({ reasoningMode: "medium" });
      show(value());
      open().focus();
      fireEvent.click(open());
      const firstFocused = focusedName();
      expect(items).toContain(firstFocused);
      const menu = screen.getByRole("menu");
      fireEvent.keyDown(menu, { key: "End" });
      expect(focusedName()).toBe(items.at(-1));
      fireEvent.keyDown(menu, { key: "ArrowDown" });
      expect(focusedName()).toBe(items[0]);
      fireEvent.keyDown(menu, { key: "ArrowUp" });
      expect(focusedName()).toBe(items.at(-1));
      fireEvent.keyDown(menu, { key: "Home" });
      expect(focusedName()).toBe(items[0]);
      fireEvent.keyDown(menu, { key: "Escape" });
      expect(screen.queryByRole("menu")).toBeNull();
      expect(document.activeElement).toBe(open());
    });

    it("leaves focus where a press outside put it", () => {
      show(value());
      fireEvent.click(open());
      prompt().focus();
      fireEvent.pointerDown(prompt());
      expect(screen.queryByRole("menu")).toBeNull();
      expect(document.activeElement).toBe(prompt());
    });
  });

  it("quotes into the prompt and focuses it", async () => {
    show();
    fireEvent.change(prompt(), { target: { value: " my note " } });
    pageStore.getState().quote("line one\r\nline two");
    await waitFor(() => expect(prompt().value).toBe("my note\n\n> line one\n> line two"));
    expect(document.activeElement).toBe(prompt());
  });

  it.each([
    ["idle", false, /^\d+% of context remaining until auto-compact$/],
    ["compacting", true, /^Compacting\.\.\.$/],
  ])("names the context meter by what it shows while %s", (_state, compactPending, visible) => {
    runs.compactPending = compactPending;
    show(chat({ chatHasHistory: true, history: [{ role: "user", content: "hello" }] as WorkspaceChat["history"] }));
    const meter = document.querySelector<HTMLButtonElement>(".vude-context-meter")!;
    const label = meter.querySelector(".vude-meter-label")!.textContent ?? "";
    expect(label).toMatch(visible);
    expect(meter.getAttribute("aria-label")).toBe(`${label}. Click to compact now.`);
  });
});

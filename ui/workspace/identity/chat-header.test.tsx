import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import { ChatHeader } from "./chat-header";

const renameChat = vi.hoisted(() => vi.fn());
vi.mock("../../api/chat-writes", () => ({ renameChat }));
const saveExport = vi.hoisted(() => vi.fn());
vi.mock("../../api/export-file", () => ({ saveExport }));

function chat(fields: Partial<WorkspaceChat>): WorkspaceChat {
  return {
    userId: "ana",
    threadId: "trip",
    title: "Trip",
    chatHasHistory: false,
    lockedModel: "",
    installedModels: ["qwen3:8b", "gemma3:4b"],
    effectiveModel: "",
    effectiveTemperature: null,
    status: { headerSummary: "Choose a local model and temperature before the first message." },
    ...fields,
  } as WorkspaceChat;
}

function show(value: WorkspaceChat) {
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <ChatHeader chat={value} />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  renameChat.mockReset();
  saveExport.mockReset();
  useUiStateStore.setState({ currentThreadTitle: "Trip", draftThreadModel: "", draftThreadTemperature: null });
});
afterEach(cleanup);

describe("chat header", () => {
  it("offers open pickers before the first message and writes the draft choices", () => {
    show(chat({}));
    const [model, temperature] = screen.getAllByRole("combobox") as HTMLSelectElement[];
    expect(model.value).toBe("");
    expect([...model.options].map((option) => option.text)).toEqual(["Choose model", "qwen3:8b", "gemma3:4b"]);
    fireEvent.change(model, { target: { value: "gemma3:4b" } });
    expect(useUiStateStore.getState().draftThreadModel).toBe("gemma3:4b");

    expect(temperature.value).toBe("model-default");
    expect(temperature.options).toHaveLength(22);
    fireEvent.change(temperature, { target: { value: "1.3" } });
    expect(useUiStateStore.getState().draftThreadTemperature).toBe(1.3);
    fireEvent.change(temperature, { target: { value: "model-default" } });
    expect(useUiStateStore.getState().draftThreadTemperature).toBeNull();
  });

  it("shows lock chips once the chat has started", () => {
    show(chat({ chatHasHistory: true, lockedModel: "qwen3:8b", effectiveTemperature: 0.3 }));
    expect(screen.queryAllByRole("combobox")).toHaveLength(0);
    expect(screen.getByTitle("This chat already started with this model.").textContent).toBe("qwen3:8b");
    expect(screen.getByTitle("This chat already started with this temperature.").textContent).toBe("0.3");
  });

  it("says No model available and disables both pickers without models", () => {
    show(chat({ installedModels: [] }));
    const selects = screen.getAllByRole("combobox") as HTMLSelectElement[];
    expect(selects.every((select) => select.disabled)).toBe(true);
    expect(selects[0].options[0].text).toBe("No model available");
  });

  it("offers no renaming while no profile is current", () => {
    show(chat({ userId: "" }));
    const edit = screen.getByRole("button", { name: "Edit chat title" }) as HTMLButtonElement;
    expect(edit.disabled).toBe(true);
    fireEvent.click(edit);
    expect(screen.queryByPlaceholderText("Vude title")).toBeNull();
  });

  it("keeps the title of an unbound chat in the store only", () => {
    show(chat({}));
    fireEvent.click(screen.getByRole("button", { name: "Edit chat title" }));
    const field = screen.getByPlaceholderText("Vude title");
    fireEvent.change(field, { target: { value: "  Rome  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(useUiStateStore.getState().currentThreadTitle).toBe("Rome");
    expect(renameChat).not.toHaveBeenCalled();
  });

  it("renames a bound chat, sending the display title for an empty text", async () => {
    renameChat.mockResolvedValue({ thread_id: "trip", title: "Trip" });
    show(chat({ chatHasHistory: true, lockedModel: "qwen3:8b" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit chat title" }));
    const field = screen.getByPlaceholderText("Vude title");
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Save title" }));
    await waitFor(() => expect(renameChat).toHaveBeenCalledWith("ana", "trip", "Trip"));
    await waitFor(() => expect(screen.queryByPlaceholderText("Vude title")).toBeNull());
  });

  it("leaves the editor open with the typed text when renaming fails", async () => {
    renameChat.mockRejectedValue(new Error("Conflict"));
    show(chat({ chatHasHistory: true }));
    fireEvent.click(screen.getByRole("button", { name: "Edit chat title" }));
    const field = screen.getByPlaceholderText("Vude title") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "New name" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(renameChat).toHaveBeenCalled());
    expect((screen.getByPlaceholderText("Vude title") as HTMLInputElement).value).toBe("New name");
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByPlaceholderText("Vude title")).toBeNull();
  });
});

describe("exporting the chat", () => {
  const exportButton = () => screen.getByRole("button", { name: /^Export(ing)? chat$/ }) as HTMLButtonElement;

  it.each<[string, Partial<WorkspaceChat>]>([
    ["a new chat with nothing in it", { chatHasHistory: false }],
    ["no profile", { userId: "", chatHasHistory: true }],
  ])("offers nothing to export for %s", (_case, fields) => {
    show(chat(fields));
    expect(exportButton().disabled).toBe(true);
    fireEvent.click(exportButton());
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("opens a menu of formats that the keyboard can walk and leave", () => {
    show(chat({ chatHasHistory: true }));
    fireEvent.click(exportButton());
    const items = screen.getAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["Markdown (.md)", "JSON (.json)"]);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[1]);
    fireEvent.keyDown(items[1], { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(exportButton());
  });

  it.each<[string, string, () => Promise<unknown>, string, string | null]>([
    [
      "saved by the shell",
      "Markdown (.md)",
      () => Promise.resolve({ savedTo: "/home/ana/Trip.md" }),
      "status",
      "Saved to /home/ana/Trip.md",
    ],
    [
      "downloaded in a browser",
      "JSON (.json)",
      () => Promise.resolve({ downloadedAs: "Trip.json" }),
      "status",
      "Downloaded Trip.json",
    ],
    [
      "refused",
      "JSON (.json)",
      () => Promise.reject(new Error("Profile 'ana' is locked.")),
      "alert",
      "Profile 'ana' is locked.",
    ],
    [
      "refused by the shell in words",
      "Markdown (.md)",
      () => Promise.reject("No space left on the disk."),
      "alert",
      "No space left on the disk.",
    ],
    ["cancelled", "Markdown (.md)", () => Promise.resolve({ cancelled: true }), "status", null],
  ])("says how an export ended when %s", async (_case, item, outcome, role, text) => {
    let finish: () => void = () => undefined;
    saveExport.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)).then(outcome));
    show(chat({ chatHasHistory: true, title: "Trip" }));
    fireEvent.click(exportButton());
    fireEvent.click(screen.getByRole("menuitem", { name: item }));

    const format = item.startsWith("JSON") ? "json" : "markdown";
    expect(saveExport).toHaveBeenCalledWith(
      `/export?user_id=ana&thread_id=trip&format=${format}`,
      format === "json" ? "Trip.json" : "Trip.md",
    );
    expect(exportButton().textContent).toBe("Exporting...");
    expect(exportButton().getAttribute("aria-disabled")).toBe("true");
    finish();
    await waitFor(() => expect(exportButton().textContent).toBe(""));
    expect(screen.queryByRole(role)?.textContent ?? null).toBe(text);
  });
});

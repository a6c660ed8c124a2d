import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  FakeDataTransfer,
  installFakeFetch,
  installFakeShell,
  jsonResponse,
  runtimeRecord,
  type SentRequest,
} from "../../api/fake-backend";
import { profileKeys } from "../../api/profiles";
import { threadHistoryKeys } from "../../api/thread-history";
import { threadKeys } from "../../api/threads";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { ExportRow } from "./export-row";
import { ImportRow } from "./import-row";

const origin = "http://127.0.0.1:4400";
const profiles = [
  { user_id: "ana", protection: "none" },
  { user_id: "bo", protection: "password", locked: true },
];

let backend: FakeDataTransfer;
let sent: SentRequest[] = [];
let saveAnswer: () => Promise<unknown>;
let invoke: ReturnType<typeof installFakeShell>;
let queryClient: QueryClient;

beforeEach(() => {
  backend = new FakeDataTransfer();
  saveAnswer = () => Promise.resolve({ cancelled: true });
  invoke = installFakeShell({
    backend_runtime: () => Promise.resolve(runtimeRecord(4400)),
    save_export: () => saveAnswer(),
  });
  sent = installFakeFetch((request) => {
    const path = request.url.slice(origin.length);
    if (path === "/status") return jsonResponse({ security: {} });
    if (path === "/users") return jsonResponse(profiles);
    return backend.answer(request.method, path, request.upload) ?? jsonResponse({ detail: "Not found" }, 404);
  });
  useUiStateStore.setState({ currentUserId: "ana" });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

function renderRows() {
  const user = userEvent.setup();
  queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <ExportRow />
      <ImportRow />
    </QueryClientProvider>,
  );
  return user;
}

const saveCalls = () => invoke.mock.calls.filter(([name]) => name === "save_export").map(([, args]) => args);
const imports = () => sent.filter((request) => request.method === "POST");

describe("export", () => {
  it.each<[string, string, string[], { path: string; suggested_name: string }]>([
    [
      "this profile as Markdown",
      "ana",
      [],
      { path: "/export?user_id=ana&format=markdown", suggested_name: "kavri-vude-ana.zip" },
    ],
    [
      "every profile as JSON",
      "ana",
      ["Every profile", "JSON"],
      { path: "/export?format=json", suggested_name: "kavri-vude-all-profiles.json" },
    ],
    [
      "every profile when none is selected",
      "",
      ["JSON"],
      { path: "/export?format=json", suggested_name: "kavri-vude-all-profiles.json" },
    ],
  ])("asks the shell to save %s", async (_case, currentUserId, choices, expected) => {
    useUiStateStore.setState({ currentUserId });
    const user = renderRows();
    for (const choice of choices) await user.click(screen.getByRole("button", { name: choice }));
    const button = screen.getByRole("button", { name: "Export…" });
    await waitFor(() => expect(button).toHaveProperty("disabled", false));
    await user.click(button);
    await waitFor(() => expect(saveCalls()).toEqual([expected]));
  });

  it("offers only every profile when none is selected", () => {
    useUiStateStore.setState({ currentUserId: "" });
    renderRows();
    expect(screen.queryByRole("button", { name: "This profile" })).toBeNull();
    expect(screen.getByText("No profile is selected: every profile is exported.")).toBeTruthy();
  });

  it.each<[string, () => Promise<unknown>, string, string | null]>([
    [
      "saved",
      () => Promise.resolve({ saved_to: "/home/ana/kavri-vude-ana.zip" }),
      "status",
      "Saved to /home/ana/kavri-vude-ana.zip",
    ],
    [
      "refused with the backend's detail",
      () => Promise.reject("Profiles are locked: bo."),
      "alert",
      "Profiles are locked: bo.",
    ],
    ["cancelled", () => Promise.resolve({ cancelled: true }), "status", null],
  ])("says how it ended when %s, and says so while saving", async (_case, answer, role, text) => {
    let finish: () => void = () => undefined;
    saveAnswer = () => new Promise<void>((resolve) => (finish = resolve)).then(answer);
    const user = renderRows();
    const button = screen.getByRole("button", { name: "Export…" });
    await waitFor(() => expect(button).toHaveProperty("disabled", false));
    await user.click(button);
    await waitFor(() => expect(button.textContent).toBe("Exporting..."));
    finish();
    await waitFor(() => expect(button.textContent).toBe("Export…"));
    expect(screen.queryByRole(role)?.textContent ?? null).toBe(text);
  });
});

describe("import", () => {
  const exportFile = () => new File(['{"version": 1}'], "kavri-vude-ana.json", { type: "application/json" });

  async function chooseFile(user: ReturnType<typeof userEvent.setup>, file = exportFile()) {
    await user.upload(screen.getByLabelText("Export file to import"), file);
    await waitFor(() => expect(screen.getByRole("button", { name: "Import" })).toHaveProperty("disabled", false));
    return file;
  }

  it("waits for a file before it can import", () => {
    renderRows();
    expect(screen.getByRole("button", { name: "Import" })).toHaveProperty("disabled", true);
    expect(screen.getByText("No file chosen")).toBeTruthy();
  });

  it.each<[string, string, string | null, string, string]>([
    ["into this profile", "ana", null, "/import?user_id=ana", "Imported 2 chats (7 messages) into ana."],
    [
      "as a new profile",
      "ana",
      "  Trip notes ",
      "/import?new_profile=Trip%20notes",
      "Imported 2 chats (7 messages) into Trip notes.",
    ],
    [
      "as a new profile with none selected",
      "",
      "Zoë",
      "/import?new_profile=Zo%C3%AB",
      "Imported 2 chats (7 messages) into Zoë.",
    ],
  ])(
    "sends the file itself %s, shows the counts and reads the lists again",
    async (_case, currentUserId, name, path, text) => {
      useUiStateStore.setState({ currentUserId });
      const user = renderRows();
      const invalidated = vi.spyOn(queryClient, "invalidateQueries");
      const file = await chooseFile(user);
      if (currentUserId !== "" && name !== null)
        await user.click(screen.getByRole("button", { name: "As a new profile" }));
      if (name !== null) {
        await user.click(screen.getByRole("textbox", { name: "New profile name" }));
        await user.paste(name);
      }
      await user.click(screen.getByRole("button", { name: "Import" }));

      await waitFor(() => expect(screen.getByRole("status").textContent).toBe(text));
      expect(imports().map((request) => [request.url.slice(origin.length), request.upload])).toEqual([[path, file]]);
      const profile = backend.imports[0].query.get("user_id") ?? backend.imports[0].query.get("new_profile") ?? "";
      const keys = invalidated.mock.calls.map(([filters]) => filters?.queryKey);
      expect(keys).toEqual(
        expect.arrayContaining([profileKeys.all, threadKeys.ofProfile(profile), threadHistoryKeys.ofProfile(profile)]),
      );
      // Done with that file: the next import starts from a fresh choice.
      expect(screen.getByText("No file chosen")).toBeTruthy();
    },
  );

  it("offers only a new profile when none is selected", () => {
    useUiStateStore.setState({ currentUserId: "" });
    renderRows();
    expect(screen.queryByRole("button", { name: "Into this profile" })).toBeNull();
    expect(screen.getByRole("textbox", { name: "New profile name" })).toBeTruthy();
  });

  it.each<[string, string, string]>([
    ["no name", "   ", "Enter a name for the new profile."],
    [
      "an invisible character",
      "an\u200Ba",
      "A profile name cannot contain invisible or direction-changing characters (it holds U+200B).",
    ],
    ["a name taken", "bo", 'A profile named "bo" already exists.'],
    ["a name too long", "x".repeat(65), "A profile name can be at most 64 characters long."],
  ])("refuses %s for a new profile before sending anything", async (_case, name, problem) => {
    const user = renderRows();
    await waitFor(() => expect(sent.some((request) => request.url.endsWith("/users"))).toBe(true));
    await chooseFile(user);
    await user.click(screen.getByRole("button", { name: "As a new profile" }));
    await user.click(screen.getByRole("textbox", { name: "New profile name" }));
    await user.paste(name);
    await user.click(screen.getByRole("button", { name: "Import" }));
    expect(screen.getByRole("alert").textContent).toBe(problem);
    expect(imports()).toEqual([]);
  });

  it.each<[number, string]>([
    [422, "This file is not a Kavri Vude export or a conversation list."],
    [413, "The file is larger than the import limit of 512 MB."],
  ])("shows the backend's detail of a %i and keeps the file", async (status, detail) => {
    backend.refusals.set("POST /import", { status, detail });
    const user = renderRows();
    await chooseFile(user);
    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(detail));
    expect(screen.getByText("kavri-vude-ana.json")).toBeTruthy();
  });
});

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  installFakeFetch,
  installFakeShell,
  jsonResponse,
  runtimeRecord,
  type SentRequest,
} from "../../api/fake-backend";
import type { ProfileRecord } from "../../api/profiles";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { SettingsPage } from "../settings-page";

let profiles: ProfileRecord[] = [];
let sent: SentRequest[] = [];
let unlockAnswer: () => Response;
let deleteFails = false;
const origin = "http://127.0.0.1:4200";

function pathOf(request: SentRequest): string {
  return request.url.slice(origin.length);
}

function answer(request: SentRequest): Response {
  const path = pathOf(request);
  if (path === "/status") return jsonResponse({ security: {} });
  if (path === "/models") return jsonResponse({ models: [], ollama_online: false, has_local_models: false });
  if (path === "/users" && request.method === "GET") return jsonResponse(profiles);
  if (path === "/users" && request.method === "POST") {
    const body = JSON.parse(request.body ?? "{}");
    const created = { user_id: body.user_id, protection: body.password ? "password" : "none", locked: false };
    profiles = [...profiles, created];
    return jsonResponse(created);
  }
  const lock = /^\/users\/([^/]+)\/lock$/.exec(path);
  if (lock) {
    profiles = profiles.map((profile) => (profile.user_id === lock[1] ? { ...profile, locked: true } : profile));
    return jsonResponse(profiles.find((profile) => profile.user_id === lock[1]));
  }
  if (/\/unlock$/.test(path)) return unlockAnswer();
  const deleted = /^\/users\/([^/?]+)\?confirmation_user_id=([^&]+)$/.exec(path);
  if (deleted && request.method === "DELETE") {
    if (deleteFails) return jsonResponse({ detail: "Disk is full." }, 500, "Internal Server Error");
    profiles = profiles.filter((profile) => profile.user_id !== deleted[1]);
    return jsonResponse({ deleted: true });
  }
  return jsonResponse([]);
}

function sentWrites(): [string, string, string | null][] {
  return sent
    .filter((request) => request.method !== "GET")
    .map((request) => [request.method, pathOf(request), request.body]);
}

let queryClient: QueryClient;

async function openProfiles() {
  const user = userEvent.setup();
  queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <SettingsPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  await user.click(screen.getByRole("button", { name: "Profiles" }));
  return user;
}

const card = (userId: string) => screen.getByRole("heading", { name: userId, level: 3 }).closest("li")!;

beforeEach(() => {
  profiles = [];
  deleteFails = false;
  window.localStorage.clear();
  useUiStateStore.setState({ currentUserId: "", currentThreadId: "chat-1", currentThreadTitle: "Plans" });
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4200)) });
  sent = installFakeFetch(answer);
  unlockAnswer = () => jsonResponse({ detail: "Wrong password for profile 'vault'." }, 401, "Unauthorized");
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

describe("the Profiles section", () => {
  it("creates profiles with trimmed names and passwords, null without one, and makes each current", async () => {
    const user = await openProfiles();
    await screen.findByText("No profiles yet");
    await user.type(screen.getByRole("textbox", { name: "New profile name" }), "  bo ");
    await user.click(screen.getByRole("button", { name: "Create profile" }));
    await screen.findByRole("heading", { name: "bo" });

    await user.type(screen.getByRole("textbox", { name: "New profile name" }), "vault");
    await user.click(screen.getByRole("button", { name: "Password" }));
    expect(screen.getByRole("button", { name: "Create profile" })).toHaveProperty("disabled", true);
    await user.type(screen.getByLabelText("Profile password"), "  s3cret-words ");
    await user.click(screen.getByRole("button", { name: "Create profile" }));
    await screen.findByRole("heading", { name: "vault" });

    expect(sentWrites()).toEqual([
      ["POST", "/users", '{"user_id":"bo","password":null}'],
      ["POST", "/users", '{"user_id":"vault","password":"s3cret-words"}'],
    ]);
    expect(useUiStateStore.getState()).toMatchObject({ currentUserId: "vault", currentThreadId: "main" });
    expect(screen.queryByLabelText("Profile password")).toBeNull();
    expect(within(card("vault")).getByRole("button", { name: "In use" })).toHaveProperty("disabled", true);
    expect(within(card("vault")).queryByRole("button", { name: "Delete profile vault" })).toBeNull();
    expect(JSON.stringify(window.localStorage)).not.toContain("s3cret-words");
  });

  it("shows one card per id, locks another profile without touching the current one, and clears a locked current one", async () => {
    profiles = [
      { user_id: "ana", protection: "password", locked: false },
      { user_id: "", protection: "none" },
      { user_id: "bo", protection: "password", locked: false },
      { user_id: "ana", protection: "none" },
    ];
    useUiStateStore.setState({ currentUserId: "bo" });
    const user = await openProfiles();
    await screen.findByRole("heading", { name: "ana" });
    expect(screen.getAllByRole("heading", { level: 3 }).map((heading) => heading.textContent)).toEqual(["ana", "bo"]);

    await user.click(within(card("ana")).getByRole("button", { name: "Lock" }));
    await within(card("ana")).findByText("Password protected — Locked");
    expect(useUiStateStore.getState().currentUserId).toBe("bo");

    await user.click(within(card("bo")).getByRole("button", { name: "Lock" }));
    await within(card("bo")).findByText("Password protected — Locked");
    expect(useUiStateStore.getState()).toMatchObject({
      currentUserId: "",
      currentThreadId: "main",
      currentThreadTitle: "main",
    });
  });

  it("keeps a profile locked after a wrong password, showing the backend's text or the fallback", async () => {
    profiles = [{ user_id: "vault", protection: "password", locked: true }];
    const user = await openProfiles();
    await user.click(await within(await screen.findByRole("listitem")).findByRole("button", { name: "Unlock" }));
    const field = screen.getByLabelText("Profile password");
    expect(document.activeElement).toBe(field);
    expect(screen.getByRole("button", { name: "Unlock and use" })).toHaveProperty("disabled", true);

    // A refused password leaves the field, whether it was wrong or the profile must wait.
    await user.type(field, " wrong {Enter}");
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Wrong password for profile 'vault'.");
    expect((field as HTMLInputElement).value).toBe("");

    const wait = "Too many wrong passwords for profile 'vault'. Try again in 30 seconds.";
    unlockAnswer = () => jsonResponse({ detail: wait, retry_after_seconds: 30 }, 429, "Too Many Requests");
    await user.type(field, "guess{Enter}");
    await screen.findByText(wait);
    expect((field as HTMLInputElement).value).toBe("");

    // A request that failed on its way judged nothing: the password stays to be sent again.
    unlockAnswer = () => new Response("", { status: 500, statusText: "" });
    await user.type(field, " wrong ");
    await user.click(screen.getByRole("button", { name: "Unlock and use" }));
    await screen.findByText("The request did not complete.");
    expect((field as HTMLInputElement).value).toBe(" wrong ");

    unlockAnswer = () => {
      profiles = [{ user_id: "vault", protection: "password", locked: false }];
      return jsonResponse(profiles[0]);
    };
    await user.clear(field);
    await user.type(field, "right{Enter}");
    await within(card("vault")).findByText("Current");
    expect(screen.queryByLabelText("Profile password")).toBeNull();
    expect(useUiStateStore.getState().currentUserId).toBe("vault");
    expect(sentWrites().map(([, , body]) => body)).toEqual([
      '{"password":"wrong"}',
      '{"password":"guess"}',
      '{"password":"wrong"}',
      '{"password":"right"}',
    ]);
    await act(async () => undefined);
  });

  it("deletes another profile only through its dialog, dropping its cached data; a failed delete changes nothing", async () => {
    profiles = [
      { user_id: "ana", protection: "none" },
      { user_id: "bo", protection: "none" },
    ];
    useUiStateStore.setState({ currentUserId: "ana" });
    const user = await openProfiles();
    await screen.findByRole("heading", { name: "bo" });
    queryClient.setQueryData(
      ["memories", "bo"],
      [{ memory_id: "m1", memory: "Bo likes pears", metadata: { source: "manual" } }],
    );
    queryClient.setQueryData(["threads", "bo"], [{ thread_id: "main" }]);

    deleteFails = true;
    await user.click(screen.getByRole("button", { name: "Delete profile bo" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain(
      "This permanently deletes bo and clears their chats, saved runs, and persistent memory.",
    );
    await user.click(within(dialog).getByRole("button", { name: "Delete bo" }));
    await waitFor(() => expect(sent.some((request) => request.method === "DELETE")).toBe(true));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("heading", { name: "bo" })).toBeTruthy();
    expect(queryClient.getQueryData(["memories", "bo"])).toBeDefined();

    deleteFails = false;
    await user.click(screen.getByRole("button", { name: "Delete profile bo" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete bo" }));
    await waitFor(() => expect(screen.queryByRole("heading", { name: "bo" })).toBeNull());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(queryClient.getQueryData(["memories", "bo"])).toBeUndefined();
    expect(queryClient.getQueryData(["threads", "bo"])).toBeUndefined();
    expect(useUiStateStore.getState().currentUserId).toBe("ana");
    expect(sentWrites().map(([method, path]) => [method, path])).toEqual([
      ["DELETE", "/users/bo?confirmation_user_id=bo"],
      ["DELETE", "/users/bo?confirmation_user_id=bo"],
    ]);
  });

  it("keeps what was typed while another section is looked at", async () => {
    const user = await openProfiles();
    await user.type(screen.getByRole("textbox", { name: "New profile name" }), "half typed");
    await user.click(screen.getByRole("button", { name: "Password" }));
    await user.type(screen.getByLabelText("Profile password"), "secret words");
    await user.click(screen.getByRole("button", { name: "Data" }));
    await user.click(screen.getByRole("button", { name: "Profiles" }));
    expect(screen.getByRole("textbox", { name: "New profile name" })).toHaveProperty("value", "half typed");
    expect(screen.getByLabelText("Profile password")).toHaveProperty("value", "secret words");
    expect(JSON.stringify(window.localStorage)).not.toContain("secret words");
  });
});

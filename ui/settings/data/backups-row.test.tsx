import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BackupProgress } from "../../api/backups";
import {
  backupRecord,
  FakeBackups,
  installFakeFetch,
  installFakeShell,
  jsonResponse,
  runtimeRecord,
  type SentRequest,
} from "../../api/fake-backend";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { BackupsRow } from "./backups-row";
import { backupDateText } from "./backup-texts";
import { backupProgressInterval } from "./use-backup-run";

const origin = "http://127.0.0.1:4300";
// A guard against a hang only: a running backup's progress is read every
// 500 ms, and a failed list read is tried again after a second.
const patience = { timeout: 30_000 };

const upgradeCopy = backupRecord({
  name: "kavri-2026-12-14-upgrade.kvbackup",
  created_at: "2026-12-14T08:05:00Z",
  size_bytes: 1_500_000,
  reason: "upgrade",
});
const handCopy = backupRecord({
  name: "kavri-2026-12-13-manual.kvbackup",
  created_at: "2026-12-13T17:45:00Z",
  size_bytes: 2_300_000_000,
  reason: "manual",
});
const safetyCopy = backupRecord({
  name: "kavri-2026-12-12-restore.kvbackup",
  created_at: "2026-12-12T23:59:00Z",
  size_bytes: 42_000,
  reason: "restore",
});

let backend: FakeBackups;
let sent: SentRequest[] = [];
let queryClient: QueryClient;

beforeEach(() => {
  backend = new FakeBackups([upgradeCopy, handCopy, safetyCopy]);
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4300)) });
  sent = installFakeFetch((request) => {
    const path = request.url.slice(origin.length);
    if (path === "/status") return jsonResponse({ security: {} });
    return backend.answer(request.method, path, request.body) ?? jsonResponse({ detail: "Not found" }, 404);
  });
  useUiStateStore.setState({ currentThreadId: "chat-7", currentThreadTitle: "Plans" });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

function renderRow() {
  const user = userEvent.setup();
  queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <BackupsRow />
    </QueryClientProvider>,
  );
  return user;
}

const writes = () =>
  sent
    .filter((request) => request.method !== "GET")
    .map((request) => [request.method, request.url.slice(origin.length), request.body]);
const listedNames = () =>
  within(screen.getByRole("list", { name: "Backups" }))
    .getAllByRole("listitem")
    .map((item) => item.querySelector(".kavri-backup-name")?.textContent);
const entry = (name: string) =>
  screen.getAllByRole("listitem").find((item) => item.textContent?.includes(name)) as HTMLElement;

describe("the backup list", () => {
  it.each([
    [upgradeCopy, "Before an upgrade", "1.5 MB"],
    [handCopy, "Made by hand", "2.3 GB"],
    [safetyCopy, "Before a restore", "42.0 KB"],
  ])("shows $name with its local time, kind and size", async (backup, kind, size) => {
    renderRow();
    await screen.findByRole("list", { name: "Backups" });
    const text = entry(backup.name).textContent;
    expect(text).toContain(backupDateText(backup.created_at));
    expect(text).toContain(`${kind} · ${size}`);
  });

  it("keeps the backend's order, names the folder and offers named actions", async () => {
    renderRow();
    await screen.findByRole("list", { name: "Backups" });
    expect(listedNames()).toEqual([upgradeCopy.name, handCopy.name, safetyCopy.name]);
    expect(screen.getByText(backend.folder).closest("p")?.textContent).toBe(`Kept in ${backend.folder}`);
    const date = backupDateText(handCopy.created_at);
    expect(screen.getByRole("button", { name: `Restore backup from ${date}` })).toBeTruthy();
    expect(screen.getByRole("button", { name: `Delete backup from ${date}` })).toBeTruthy();
  });

  it("says when there are none yet", async () => {
    backend.backups = [];
    renderRow();
    expect(await screen.findByText("No backups yet.")).toBeTruthy();
    expect(screen.queryByRole("list")).toBeNull();
  });

  it("shows why the list could not be read", async () => {
    backend.refusals.set("GET /backups", { status: 503, detail: "Backups folder is not readable." });
    renderRow();
    // Read twice: the section retries once, a second later.
    expect((await screen.findByRole("alert", {}, patience)).textContent).toBe("Backups folder is not readable.");
  });
});

describe("back up now", () => {
  it("shows the progress while it runs, then the new backup", async () => {
    const user = renderRow();
    await screen.findByRole("list", { name: "Backups" });
    await user.click(screen.getByRole("button", { name: "Back up now" }));
    const bar = await screen.findByRole("progressbar", { name: "Backup progress" });
    expect(bar.getAttribute("aria-valuenow")).toBe("0");
    expect(screen.getByRole("button", { name: "Back up now" })).toHaveProperty("disabled", true);

    backend.setProgress(0.42);
    await waitFor(() => expect(bar.getAttribute("aria-valuenow")).toBe("42"), patience);
    expect(screen.getByText("Backing up... 42%")).toBeTruthy();

    const made = backupRecord({ name: "kavri-2026-12-15-manual.kvbackup", created_at: "2026-12-15T10:00:00Z" });
    backend.finishBackup(made);
    await waitFor(() => expect(listedNames()[0]).toBe(made.name), patience);
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe(`Backed up as ${made.name}.`);
    expect(screen.getByRole("button", { name: "Back up now" })).toHaveProperty("disabled", false);
    expect(writes()).toEqual([["POST", "/backups", null]]);
  });

  it.each<[string, (backups: FakeBackups) => void, string]>([
    [
      "a start refused as busy",
      (backups) => backups.refusals.set("POST /backups", { status: 409, detail: "A backup is already running." }),
      "A backup is already running.",
    ],
    [
      "a backup that fails on the way",
      (backups) => {
        const start = backups.answer.bind(backups);
        backups.answer = (method, path, body) => {
          const answer = start(method, path, body);
          if (method === "POST") backups.failBackup("Not enough disk space for a backup.");
          return answer;
        };
      },
      "Not enough disk space for a backup.",
    ],
  ])("shows the message of %s", async (_name, arrange, message) => {
    arrange(backend);
    const user = renderRow();
    await screen.findByRole("list", { name: "Backups" });
    await user.click(screen.getByRole("button", { name: "Back up now" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(message), patience);
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(listedNames()).toEqual([upgradeCopy.name, handCopy.name, safetyCopy.name]);
  });

  it("shows a backup still running from earlier, but not an old failure", async () => {
    backend.setProgress(0.5);
    renderRow();
    const bar = await screen.findByRole("progressbar", { name: "Backup progress" });
    expect(bar.getAttribute("aria-valuenow")).toBe("50");
    cleanup();

    backend.failBackup("Disk full.");
    renderRow();
    await screen.findByRole("list", { name: "Backups" });
    await waitFor(() => expect(sent.some((request) => request.url.endsWith("/backups/progress"))).toBe(true));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each<[BackupProgress["state"], number | false]>([
    ["running", 500],
    ["idle", false],
    ["done", false],
    ["failed", false],
  ])("reads the progress again while %s: %s", (state, interval) => {
    expect(backupProgressInterval({ state, progress: 0, detail: null, backup: null })).toBe(interval);
  });
});

describe("restore and delete", () => {
  it("restores after confirmation, then reads every cached answer again", async () => {
    const user = renderRow();
    await screen.findByRole("list", { name: "Backups" });
    queryClient.setQueryData(["threads", "ana"], []);
    queryClient.setQueryData(["users"], []);
    const date = backupDateText(handCopy.created_at);
    await user.click(screen.getByRole("button", { name: `Restore backup from ${date}` }));
    const dialog = screen.getByRole("dialog", { name: "Restore backup" });
    expect(within(dialog).getByText(/^Kavri Vude first backs up/).textContent).toBe(
      `Kavri Vude first backs up your current data, then shows the chats of the backup from ${date}.`,
    );
    await user.click(within(dialog).getByRole("button", { name: "Restore backup" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(writes()).toEqual([["POST", "/backups/restore", JSON.stringify({ name: handCopy.name })]]);
    expect(screen.getByRole("status").textContent).toBe(
      "Restored. Your data from before is kept as before-restore-1.kvbackup.",
    );
    for (const key of [["threads", "ana"], ["users"]]) {
      expect(queryClient.getQueryState(key)?.isInvalidated).toBe(true);
    }
    expect(useUiStateStore.getState().currentThreadId).toBe("main");
    await waitFor(() => expect(listedNames()[0]).toBe("before-restore-1.kvbackup"));
  });

  it("shows a refused restore's reason and changes nothing", async () => {
    backend.refusals.set("POST /backups/restore", {
      status: 422,
      detail: "This backup was made by a newer version of Kavri Vude.",
    });
    const user = renderRow();
    await screen.findByRole("list", { name: "Backups" });
    queryClient.setQueryData(["users"], []);
    await user.click(
      screen.getByRole("button", { name: `Restore backup from ${backupDateText(upgradeCopy.created_at)}` }),
    );
    await user.click(screen.getByRole("button", { name: "Restore backup" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByRole("alert").textContent).toBe("This backup was made by a newer version of Kavri Vude.");
    expect(queryClient.getQueryState(["users"])?.isInvalidated).toBe(false);
    expect(useUiStateStore.getState().currentThreadId).toBe("chat-7");
  });

  it("deletes after confirmation and lists the rest", async () => {
    backend.backups = [upgradeCopy, backupRecord({ name: "odd name/with slash.kvbackup" })];
    const user = renderRow();
    await screen.findByRole("list", { name: "Backups" });
    const item = entry("odd name/with slash.kvbackup");
    await user.click(within(item).getByRole("button", { name: /^Delete backup from / }));
    const dialog = screen.getByRole("dialog", { name: "Delete backup" });
    await user.click(within(dialog).getByRole("button", { name: "Delete backup" }));
    await waitFor(() => expect(listedNames()).toEqual([upgradeCopy.name]));
    expect(writes()).toEqual([["DELETE", "/backups/odd%20name%2Fwith%20slash.kvbackup", null]]);
  });

  it.each([
    ["Restore", "Restore backup"],
    ["Delete", "Delete backup"],
  ])("sends nothing when %s is cancelled", async (action, title) => {
    const user = renderRow();
    await screen.findByRole("list", { name: "Backups" });
    await user.click(within(entry(handCopy.name)).getByRole("button", { name: new RegExp(`^${action} backup`) }));
    const dialog = screen.getByRole("dialog", { name: title });
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await user.keyboard("{Escape}");
    expect(writes()).toEqual([]);
    expect(listedNames()).toEqual([upgradeCopy.name, handCopy.name, safetyCopy.name]);
  });
});

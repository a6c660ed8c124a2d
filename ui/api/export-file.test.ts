import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { exportPath, suggestedExportName, type ExportChoice } from "./chat-export";
import { importChats, type ImportTarget } from "./chat-import";
import { attachmentFileName, saveExport } from "./export-file";
import {
  FakeDataTransfer,
  fileResponse,
  installFakeFetch,
  installFakeShell,
  jsonResponse,
  runtimeRecord,
  type SentRequest,
} from "./fake-backend";
import { discoverRuntime } from "./runtime-discovery";

const base = "http://127.0.0.1:4100";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete window.__KAVRI_BRIDGE__;
});

describe("what an export asks for", () => {
  test.each<[string, ExportChoice, string, string]>([
    [
      "one chat as Markdown",
      { format: "markdown", userId: "ana maría", threadId: "t/1", chatTitle: "Trip: Rome?" },
      "/export?user_id=ana%20mar%C3%ADa&thread_id=t%2F1&format=markdown",
      "Trip- Rome-.md",
    ],
    [
      "one untitled chat as JSON",
      { format: "json", userId: "ana", threadId: "main" },
      "/export?user_id=ana&thread_id=main&format=json",
      "main.json",
    ],
    [
      "a profile as Markdown",
      { format: "markdown", userId: "ana" },
      "/export?user_id=ana&format=markdown",
      "kavri-vude-ana.zip",
    ],
    ["a profile as JSON", { format: "json", userId: "ana" }, "/export?user_id=ana&format=json", "kavri-vude-ana.json"],
    [
      "every profile as Markdown",
      { format: "markdown", userId: "", threadId: "main" },
      "/export?format=markdown",
      "kavri-vude-all-profiles.zip",
    ],
  ])("%s", (_case, choice, path, name) => {
    expect(exportPath(choice)).toBe(path);
    expect(suggestedExportName(choice)).toBe(name);
  });
});

describe("the file name of an attachment answer", () => {
  test.each<[string | null, string]>([
    ['attachment; filename="kavri-vude-ana.zip"', "kavri-vude-ana.zip"],
    ["attachment; filename=plain.json", "plain.json"],
    ["attachment; filename=\"fallback.md\"; filename*=UTF-8''Caf%C3%A9%20notes.md", "Café notes.md"],
    ['attachment; filename="say \\"hi\\".md"', 'say "hi".md'],
    ['attachment; filename="../../etc/passwd"', "passwd"],
    ["attachment", ""],
    [null, ""],
  ])("%s gives %s", (header, name) => {
    expect(attachmentFileName(header)).toBe(name);
  });
});

describe("saving through the shell", () => {
  test.each<[string, () => Promise<unknown>, { savedTo?: string; cancelled?: boolean } | string]>([
    ["a saved file", () => Promise.resolve({ saved_to: "/home/ana/Trip.md" }), { savedTo: "/home/ana/Trip.md" }],
    ["a cancelled dialog", () => Promise.resolve({ cancelled: true }), { cancelled: true }],
    ["the shell's plain-string refusal", () => Promise.reject("Profile 'ana' is locked."), "Profile 'ana' is locked."],
    ["an answer that says nothing", () => Promise.resolve({}), "The export could not be saved."],
  ])("%s", async (_case, answer, expected) => {
    const invoke = installFakeShell({ save_export: answer });
    const sent = installFakeFetch(() => jsonResponse({}));
    // A failure is compared by its message.
    const outcome = await saveExport("/export?user_id=ana&thread_id=trip&format=markdown", "Trip.md").catch(
      (failure: Error) => failure.message,
    );
    expect(outcome).toEqual(expected);
    expect(invoke).toHaveBeenCalledWith("save_export", {
      path: "/export?user_id=ana&thread_id=trip&format=markdown",
      suggested_name: "Trip.md",
    });
    // The shell streams the file itself; the page sends nothing.
    expect(sent).toHaveLength(0);
  });
});

describe("downloading in a browser", () => {
  let clicked: { href: string; download: string; connected: boolean }[];
  let revoked: string[];

  beforeEach(async () => {
    // Discovery is warmed while a bridge answers, then the page has none.
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    await discoverRuntime();
    delete window.__KAVRI_BRIDGE__;
    clicked = [];
    revoked = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, connected: this.isConnected });
    });
    Object.assign(URL, {
      createObjectURL: vi.fn(() => "blob:kavri/1"),
      revokeObjectURL: vi.fn((address: string) => revoked.push(address)),
    });
  });

  test.each<[string, () => Response, string]>([
    ["the header's name", () => fileResponse("PK", "kavri-vude-ana.zip", "application/zip"), "kavri-vude-ana.zip"],
    ["the suggested name without a header", () => new Response("{}", { status: 200 }), "kavri-vude-ana.json"],
  ])("clicks a download link with %s, then lets the address go", async (_case, answer, name) => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const sent = installFakeFetch(answer);
    await expect(saveExport("/export?user_id=ana&format=json", "kavri-vude-ana.json")).resolves.toEqual({
      downloadedAs: name,
    });
    expect(sent.map((request) => [request.url, request.headers.get("X-Kavri-Instance-Token")])).toEqual([
      [`${base}/export?user_id=ana&format=json`, "token-4100"],
    ]);
    expect(clicked).toEqual([{ href: "blob:kavri/1", download: name, connected: true }]);
    expect(document.querySelectorAll("a[download]")).toHaveLength(0);
    expect(revoked).toEqual([]);
    vi.runAllTimers();
    expect(revoked).toEqual(["blob:kavri/1"]);
  });

  test("a refused export throws the backend's detail and downloads nothing", async () => {
    installFakeFetch(() => jsonResponse({ detail: "Profile 'ana' is locked." }, 403, "Forbidden"));
    await expect(saveExport("/export?user_id=ana&format=json", "a.json")).rejects.toThrow("Profile 'ana' is locked.");
    expect(clicked).toEqual([]);
  });
});

describe("importing", () => {
  let sent: SentRequest[];
  const backend = new FakeDataTransfer();

  beforeEach(() => {
    installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
    sent = installFakeFetch((request) =>
      backend.answer(request.method, request.url.slice(base.length), request.upload)!,
    );
  });

  test.each<[string, ImportTarget, string, string]>([
    ["into a profile", { kind: "profile", userId: "ana maría" }, "/import?user_id=ana%20mar%C3%ADa", "ana maría"],
    [
      "as a new profile, trimmed",
      { kind: "new-profile", name: "  Trip & co " },
      "/import?new_profile=Trip%20%26%20co",
      "Trip & co",
    ],
  ])("%s sends the file itself as the body", async (_case, target, path, profile) => {
    const file = new File(['{"chats": []}'], "export.json", { type: "application/json" });
    await expect(importChats(file, target)).resolves.toEqual({
      user_id: profile,
      chats_imported: 2,
      messages_imported: 7,
    });
    expect(sent).toHaveLength(1);
    expect(sent[0].method).toBe("POST");
    expect(sent[0].url).toBe(`${base}${path}`);
    expect(sent[0].upload).toBe(file);
    expect(sent[0].headers.get("Content-Type")).toBe("application/json");
  });
});

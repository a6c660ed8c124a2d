import { beforeEach, afterEach, describe, expect, test, vi } from "vitest";
import { installFakeFetch, installFakeShell, jsonResponse, runtimeRecord, type SentRequest } from "./fake-backend";
import { backupKeys, deleteBackup, listBackups, readBackupProgress, restoreBackup, startBackup } from "./backups";
import { cancelRun, compactChat, startChatRun } from "./chat-run-writes";
import { branchChat, deleteChat, duplicateChat, renameChat } from "./chat-writes";
import { discoveryReportKeys, readDiscoveryReport } from "./discovery-report";
import { pathSegment } from "./encoding";
import { wipeAllLocalData } from "./local-data";
import { addMemory, forgetMemory, listMemories, memoryKeys } from "./memories";
import { cancelModelPull, startModelPull } from "./model-pull";
import { listModels, modelKeys } from "./models";
import { createProfile, deleteProfile, listProfiles, lockProfile, profileKeys, unlockProfile } from "./profiles";
import { readRun, runKeys } from "./run";
import { readRunnerStatus, startRunner, stopRunner } from "./runner";
import { searchChats, searchKeys } from "./search";
import { readStatus, statusKeys } from "./status";
import { readThreadContext, threadContextKeys } from "./thread-context";
import { readThreadHistory, threadHistoryKeys } from "./thread-history";
import { listThreadRuns, threadRunKeys } from "./thread-runs";
import { listThreads, threadKeys } from "./threads";
import { decideToolCall } from "./tool-call-decision";
import { startToolServer, stopToolServer } from "./tool-server-lifecycle";
import { addToolServer, deleteToolServer, updateToolServer } from "./tool-server-writes";
import { setToolEnabled } from "./tool-switch";
import { listTools, toolKeys } from "./tools";
import type { ToolServerSettings } from "./tool-records";

let sent: SentRequest[] = [];

beforeEach(() => {
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4100)) });
  sent = installFakeFetch(() => jsonResponse({}));
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

type Expected = [method: string, path: string, body?: unknown];

async function sentBy(call: () => Promise<unknown>): Promise<Expected> {
  await call();
  expect(sent).toHaveLength(1);
  const [only] = sent;
  const path = only.url.slice("http://127.0.0.1:4100".length);
  return only.body === null ? [only.method, path] : [only.method, path, only.body];
}

const serverSettings: ToolServerSettings = {
  name: "Files",
  transport: "stdio",
  command: "npx",
  arguments: ["-y", "my server", "--root=/a b"],
  url: "",
  environment: [{ name: "LOG", value: "a=b c" }],
  network_allowed: false,
  folders: [{ path: "/home/ana/notes", access: "read_only" }],
};
const serverBody = JSON.stringify(serverSettings);

const attachment = { kind: "file", name: "a.txt", media_type: "text/plain", text_content: "hi", byte_size: 2 } as const;

describe("request building", () => {
  test.each<[string, () => Promise<unknown>, Expected]>([
    ["read status", () => readStatus(), ["GET", "/status"]],
    ["list models", () => listModels(), ["GET", "/models"]],
    ["list chats without a profile", () => listThreads(""), ["GET", "/threads"]],
    ["list chats of a profile", () => listThreads("ana maría"), ["GET", "/threads?user_id=ana%20mar%C3%ADa"]],
    ["history without a profile", () => readThreadHistory("", "a b/c"), ["GET", "/threads/a%20b%2Fc/history"]],
    ["history of a profile", () => readThreadHistory("u&1", "main"), ["GET", "/threads/main/history?user_id=u%261"]],
    ["context", () => readThreadContext("", "ü"), ["GET", "/threads/%C3%BC/context"]],
    ["chat runs", () => listThreadRuns("u", "main"), ["GET", "/threads/main/runs?user_id=u"]],
    ["read run", () => readRun("r/1?x"), ["GET", "/runs/r%2F1%3Fx"]],
    [
      "search with spaces as plus",
      () => searchChats({ userId: "u 1", query: "hello world & more" }),
      ["GET", "/search?user_id=u+1&q=hello+world+%26+more&limit=8"],
    ],
    [
      "search within a current chat",
      () => searchChats({ userId: "u", query: "é", currentThreadId: "chat 2", limit: 3 }),
      ["GET", "/search?user_id=u&q=%C3%A9&limit=3&current_thread_id=chat+2"],
    ],
    [
      "start a run without a title to send",
      () =>
        startChatRun({
          prompt: "Hi",
          userId: "u",
          threadId: "main",
          model: "m:7b",
          temperature: 0.4,
          reasoningMode: "off",
          threadTitle: "",
        }),
      [
        "POST",
        "/vude",
        '{"prompt":"Hi","user_id":"u","thread_id":"main","vude_model":"m:7b","temperature":0.4,"reasoning_mode":"off","cross_vude_memory":true,"auto_compact_long_chats":true,"attachments":[]}',
      ],
    ],
    [
      "start a run with every field",
      () =>
        startChatRun({
          prompt: "",
          userId: "u",
          threadId: "t1",
          model: "m",
          temperature: null,
          reasoningMode: "high",
          threadTitle: "Plans",
          crossVudeMemory: false,
          autoCompactLongChats: false,
          attachments: [attachment],
        }),
      [
        "POST",
        "/vude",
        `{"prompt":"","user_id":"u","thread_id":"t1","vude_model":"m","temperature":null,"reasoning_mode":"high","thread_title":"Plans","cross_vude_memory":false,"auto_compact_long_chats":false,"attachments":[${JSON.stringify(attachment)}]}`,
      ],
    ],
    [
      "start a run with the tools switch",
      () =>
        startChatRun({
          prompt: "Hi",
          userId: "u",
          threadId: "main",
          model: "m",
          temperature: null,
          reasoningMode: "off",
          useTools: false,
        }),
      [
        "POST",
        "/vude",
        '{"prompt":"Hi","user_id":"u","thread_id":"main","vude_model":"m","temperature":null,"reasoning_mode":"off","cross_vude_memory":true,"auto_compact_long_chats":true,"attachments":[],"use_tools":false}',
      ],
    ],
    ["list tools", () => listTools(), ["GET", "/tools"]],
    ["add a tool server", () => addToolServer(serverSettings), ["POST", "/tools/servers", serverBody]],
    [
      "change a tool server",
      () => updateToolServer("s/1", serverSettings),
      ["PUT", "/tools/servers/s%2F1", serverBody],
    ],
    ["delete a tool server", () => deleteToolServer("s 1"), ["DELETE", "/tools/servers/s%201"]],
    ["start a tool server, no body", () => startToolServer("s#1"), ["POST", "/tools/servers/s%231/start"]],
    ["stop a tool server, no body", () => stopToolServer("s1"), ["POST", "/tools/servers/s1/stop"]],
    [
      "switch a tool off",
      () => setToolEnabled("built_in", "run_code", false),
      ["PUT", "/tools/servers/built_in/tools/run_code", '{"enabled":false}'],
    ],
    [
      "switch a tool with marks in its name on",
      () => setToolEnabled("s1", "read/file?", true),
      ["PUT", "/tools/servers/s1/tools/read%2Ffile%3F", '{"enabled":true}'],
    ],
    [
      "decide a tool call",
      () => decideToolCall("r 1", "c/2", "allow_chat"),
      ["POST", "/runs/r%201/tool-calls/c%2F2/decision", '{"decision":"allow_chat"}'],
    ],
    ["compact", () => compactChat("u", "x y"), ["POST", "/threads/x%20y/compact", '{"user_id":"u"}']],
    ["cancel, no body", () => cancelRun("r 1"), ["POST", "/runs/r%201/cancel"]],
    [
      "rename",
      () => renameChat("u", "t", "New name"),
      ["PATCH", "/threads/t/title", '{"user_id":"u","title":"New name"}'],
    ],
    ["duplicate", () => duplicateChat("u", "t"), ["POST", "/threads/t/duplicate", '{"user_id":"u"}']],
    ["branch", () => branchChat("u", "t", 3), ["POST", "/threads/t/branch", '{"user_id":"u","after_message_count":3}']],
    ["delete chat", () => deleteChat("u", "t"), ["POST", "/admin/reset/thread", '{"thread_id":"t","user_id":"u"}']],
    ["wipe everything", () => wipeAllLocalData(), ["POST", "/admin/reset/all", '{"confirmation":"DPDJZ EXQHP"}']],
    ["list backups", () => listBackups(), ["GET", "/backups"]],
    ["start a backup, no body", () => startBackup(), ["POST", "/backups"]],
    ["read backup progress", () => readBackupProgress(), ["GET", "/backups/progress"]],
    [
      "restore a backup by name",
      () => restoreBackup("kavri 2026/12.db"),
      ["POST", "/backups/restore", '{"name":"kavri 2026/12.db"}'],
    ],
    ["delete a backup", () => deleteBackup("kavri 2026/12.db"), ["DELETE", "/backups/kavri%202026%2F12.db"]],
    ["list profiles", () => listProfiles(), ["GET", "/users"]],
    [
      "create passwordless",
      () => createProfile("  ana ", null),
      ["POST", "/users", '{"user_id":"ana","password":null}'],
    ],
    [
      "create with a blank password",
      () => createProfile("ana", "   "),
      ["POST", "/users", '{"user_id":"ana","password":null}'],
    ],
    [
      "create with a password",
      () => createProfile("ana", " s3cret "),
      ["POST", "/users", '{"user_id":"ana","password":"s3cret"}'],
    ],
    ["unlock with nothing typed", () => unlockProfile("a/b", ""), ["POST", "/users/a%2Fb/unlock", '{"password":null}']],
    ["lock, no body", () => lockProfile("ana"), ["POST", "/users/ana/lock"]],
    [
      "delete profile names it twice",
      () => deleteProfile("a b"),
      ["DELETE", "/users/a%20b?confirmation_user_id=a%20b"],
    ],
    ["list memories", () => listMemories("u 1"), ["GET", "/memories?user_id=u%201&limit=50"]],
    ["list fewer memories", () => listMemories("u", 5), ["GET", "/memories?user_id=u&limit=5"]],
    ["add memory", () => addMemory("u", "Likes tea"), ["POST", "/memories", '{"user_id":"u","text":"Likes tea"}']],
    ["forget memory", () => forgetMemory("u", "m/1"), ["DELETE", "/memories/m%2F1?user_id=u"]],
    ["discovery report", () => readDiscoveryReport(), ["GET", "/discovery"]],
    ["runner status", () => readRunnerStatus(), ["GET", "/runner/status"]],
    [
      "start runner",
      () => startRunner("python", "print(1)"),
      ["POST", "/runner/exec", '{"language":"python","code":"print(1)"}'],
    ],
    ["stop runner", () => stopRunner("r#1"), ["POST", "/runner/stop/r%231"]],
    ["pull a model", () => startModelPull("qwen3:8b"), ["POST", "/models/pull", '{"model":"qwen3:8b"}']],
    ["cancel a pull, no body", () => cancelModelPull("p/1 2"), ["POST", "/models/pull/p%2F1%202/cancel"]],
  ])("%s", async (_case, call, expected) => {
    expect(await sentBy(call)).toEqual(expected);
  });

  test("path segments keep exactly the unreserved marks", () => {
    expect(pathSegment("Az09-_.!~*'()")).toBe("Az09-_.!~*'()");
    expect(pathSegment(" /?#&=+%:@")).toBe("%20%2F%3F%23%26%3D%2B%25%3A%40");
  });
});

describe("cache keys", () => {
  test.each<[string, readonly unknown[], unknown[]]>([
    ["status", statusKeys.all, ["status"]],
    ["models", modelKeys.all, ["models"]],
    ["profiles", profileKeys.all, ["users"]],
    ["chats of every profile", threadKeys.all, ["threads"]],
    ["chats of one profile", threadKeys.ofProfile("u"), ["threads", "u"]],
    ["history", threadHistoryKeys.ofThread("u", "t"), ["thread-history", "u", "t"]],
    ["runs of a chat", threadRunKeys.ofThread("u", "t"), ["thread-runs", "u", "t"]],
    ["context", threadContextKeys.ofThread("u", "t"), ["thread-context", "u", "t"]],
    ["run", runKeys.ofRun("r"), ["run", "r"]],
    ["search", searchKeys.of("u", "t", "q"), ["vude-search", "u", "t", "q"]],
    ["memories", memoryKeys.ofProfile("u"), ["memories", "u"]],
    ["discovery", discoveryReportKeys.all, ["discovery"]],
    ["backup list", backupKeys.list, ["backups", "list"]],
    ["backup progress", backupKeys.progress, ["backups", "progress"]],
    ["tools", toolKeys.all, ["tools"]],
  ])("%s", (_case, key, expected) => {
    expect(key).toEqual(expected);
  });
});

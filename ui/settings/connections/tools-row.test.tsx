import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  installFakeFetch,
  installFakeShell,
  jsonResponse,
  runtimeRecord,
  type SentRequest,
} from "../../api/fake-backend";
import type { ToolServerRecord } from "../../api/tool-records";
import { ToolsRow } from "./tools-row";

// A guard against a hang only: the first answer comes through the runtime
// discovery and the fake fetch, which a busy machine can make slow.
const patience = { timeout: 30_000 };

const origin = "http://127.0.0.1:4500";

const builtIn: ToolServerRecord = {
  id: "built_in",
  name: "Kavri Vude",
  built_in: true,
  state: "running",
  state_detail: "",
  tools: [{ name: "run_code", title: "Run code", description: "Runs a program in the sandbox.", enabled: true }],
};

const files: ToolServerRecord = {
  id: "s1",
  name: "Files",
  built_in: false,
  transport: "stdio",
  command: "npx",
  arguments: ["-y", "@modelcontextprotocol/server-filesystem", "/home/ana/My Notes"],
  url: "",
  environment: [{ name: "LOG_LEVEL", value: "debug" }],
  network_allowed: false,
  folders: [{ path: "/home/ana/My Notes", access: "read_only" }],
  state: "failed",
  state_detail: "The server exited: npx: not found",
  tools: [],
};

let sent: SentRequest[];
let servers: ToolServerRecord[];
/** Answers a write instead of the fake backend, when set. */
let refusal: Response | undefined;

function answer(request: SentRequest): Response {
  const path = request.url.slice(origin.length);
  if (path === "/status") return jsonResponse({ security: {} });
  if (path === "/tools") return jsonResponse({ servers });
  if (refusal) return refusal;
  const body = request.body ? JSON.parse(request.body) : {};
  if (request.method === "POST" && path === "/tools/servers") {
    const added = { ...body, id: "s2", built_in: false, state: "stopped", state_detail: "", tools: [] };
    servers = [...servers, added];
    return jsonResponse(added, 201);
  }
  if (request.method === "PUT" && path === "/tools/servers/s1") {
    const changed = { ...files, ...body, state: "stopped", state_detail: "" };
    servers = servers.map((server) => (server.id === "s1" ? changed : server));
    return jsonResponse(changed);
  }
  if (request.method === "DELETE" && path === "/tools/servers/s1") {
    servers = servers.filter((server) => server.id !== "s1");
    return new Response(null, { status: 204 });
  }
  if (path === "/tools/servers/s1/start") {
    return jsonResponse({
      ...files,
      state: "running",
      state_detail: "",
      tools: [{ name: "read_file", title: "", description: "", enabled: true }],
    });
  }
  if (path === "/tools/servers/built_in/tools/run_code") {
    return jsonResponse({ ...builtIn.tools[0], enabled: body.enabled });
  }
  return jsonResponse({ detail: "Not found" }, 404);
}

beforeEach(() => {
  servers = [builtIn, files];
  refusal = undefined;
  installFakeShell({ backend_runtime: () => Promise.resolve(runtimeRecord(4500)) });
  sent = installFakeFetch(answer);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
});

function renderRow() {
  const user = userEvent.setup();
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <ToolsRow />
    </QueryClientProvider>,
  );
  return user;
}

const writes = () =>
  sent
    .filter((request) => request.method !== "GET")
    .map((request) => [request.method, request.url.slice(origin.length), request.body && JSON.parse(request.body)]);
const serverCard = (name: string) => screen.findByRole("listitem", { name }, patience);
const dialog = () => screen.getByRole("dialog");

/** Add server is enabled once the backend's status says it is ready. */
async function openAddDialog(user: ReturnType<typeof userEvent.setup>) {
  const add = (await screen.findByRole("button", { name: "Add server" }, patience)) as HTMLButtonElement;
  await waitFor(() => expect(add.disabled).toBe(false), patience);
  await user.click(add);
}

describe("the tool servers", () => {
  it("lists the built-in server first with its Run code switch, and each server's state and detail", async () => {
    renderRow();
    const list = await screen.findByRole("list", { name: "Tool servers" }, patience);
    const cards = within(list).getAllByRole("listitem", { name: /^(Kavri Vude|Files)$/ });
    expect(cards.map((card) => card.getAttribute("aria-label"))).toEqual(["Kavri Vude", "Files"]);
    const kavri = cards[0];
    expect(within(kavri).getByText("Running")).toBeTruthy();
    expect((within(kavri).getByRole("switch", { name: "Run code (Kavri Vude)" }) as HTMLInputElement).checked).toBe(
      true,
    );
    expect(within(kavri).queryByRole("button")).toBeNull();
    const other = cards[1];
    expect(within(other).getByText("Failed")).toBeTruthy();
    expect(within(other).getByText("The server exited: npx: not found")).toBeTruthy();
    expect(within(other).getByText('npx -y @modelcontextprotocol/server-filesystem "/home/ana/My Notes"')).toBeTruthy();
  });

  it("switches a tool and starts a server, showing what it answered", async () => {
    const user = renderRow();
    await user.click(await screen.findByRole("switch", { name: "Run code (Kavri Vude)" }, patience));
    await waitFor(
      () =>
        expect((screen.getByRole("switch", { name: "Run code (Kavri Vude)" }) as HTMLInputElement).checked).toBe(false),
      patience,
    );
    await user.click(within(await serverCard("Files")).getByRole("button", { name: "Start" }));
    expect(await screen.findByRole("switch", { name: "read_file (Files)" }, patience)).toBeTruthy();
    expect(within(await serverCard("Files")).getByRole("button", { name: "Stop" })).toBeTruthy();
    expect(writes()).toEqual([
      ["PUT", "/tools/servers/built_in/tools/run_code", { enabled: false }],
      ["POST", "/tools/servers/s1/start", null],
    ]);
  });

  it("shows the backend's word when an action is refused", async () => {
    refusal = jsonResponse({ detail: "The sandbox is not available on this machine." }, 409);
    const user = renderRow();
    await user.click(within(await serverCard("Files")).getByRole("button", { name: "Start" }));
    expect((await screen.findByRole("alert", {}, patience)).textContent).toBe(
      "The sandbox is not available on this machine.",
    );
  });
});

describe("adding and editing a server", () => {
  it.each([
    ["no name", async () => {}, "Give the server a name."],
    [
      "no command",
      async (user: ReturnType<typeof userEvent.setup>) => user.type(screen.getByLabelText("Name"), "Files"),
      "Enter the command that starts the server.",
    ],
    [
      "an address elsewhere",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.type(screen.getByLabelText("Name"), "Remote");
        await user.click(screen.getByRole("button", { name: "URL on this machine" }));
        await user.type(screen.getByLabelText("URL"), "http://example.com/mcp");
      },
      "Enter an address on this machine, such as http://127.0.0.1:8000/mcp.",
    ],
    [
      "a folder that is not a full path",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.type(screen.getByLabelText("Name"), "Files");
        await user.type(screen.getByLabelText("Command"), "npx");
        await user.click(screen.getByRole("button", { name: "Add folder" }));
        await user.type(screen.getByLabelText("Folder 1"), "notes");
      },
      '"notes" is not a full path: it must start with /.',
    ],
    [
      "a bad variable name",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.type(screen.getByLabelText("Name"), "Files");
        await user.type(screen.getByLabelText("Command"), "npx");
        await user.click(screen.getByRole("button", { name: "Add variable" }));
        await user.type(screen.getByLabelText("Name of variable 1"), "1PATH");
      },
      '"1PATH" cannot name an environment variable: use letters, digits and _, not starting with a digit.',
    ],
  ])("refuses %s before sending anything", async (_case, fill, message) => {
    const user = renderRow();
    await openAddDialog(user);
    await fill(user);
    await user.click(within(dialog()).getByRole("button", { name: "Add server" }));
    expect(within(dialog()).getByRole("alert").textContent).toBe(message);
    expect(writes()).toEqual([]);
  });

  it("adds a command server with arguments a line each, variables, network and folders", async () => {
    const user = renderRow();
    await openAddDialog(user);
    expect(document.activeElement).toBe(screen.getByLabelText("Name"));
    await user.type(screen.getByLabelText("Name"), " Notes ");
    await user.type(screen.getByLabelText("Command"), "npx");
    await user.type(screen.getByLabelText("Arguments, one per line"), '-y{Enter}my server{Enter}--root="/a b"{Enter}');
    await user.click(screen.getByRole("button", { name: "Add variable" }));
    await user.type(screen.getByLabelText("Name of variable 1"), "TOKEN");
    await user.type(screen.getByLabelText("Value of variable 1"), "a b=c");
    const network = screen.getByRole("checkbox", { name: "Allow network" }) as HTMLInputElement;
    expect(network.checked).toBe(false);
    await user.click(network);
    expect(screen.getByText(/can reach the internet/).textContent).toContain("only for a server you trust");
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    await user.type(screen.getByLabelText("Folder 1"), "/home/ana/notes");
    await user.selectOptions(screen.getByLabelText("Access to folder 1"), "Read and write");
    await user.click(screen.getByRole("button", { name: "Add folder" }));
    await user.type(screen.getByLabelText("Folder 2"), "/srv/data");
    await user.click(screen.getByRole("button", { name: "Remove folder 2" }));
    await user.click(within(dialog()).getByRole("button", { name: "Add server" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), patience);
    expect(writes()).toEqual([
      [
        "POST",
        "/tools/servers",
        {
          name: "Notes",
          transport: "stdio",
          command: "npx",
          arguments: ["-y", "my server", '--root="/a b"'],
          url: "",
          environment: [{ name: "TOKEN", value: "a b=c" }],
          network_allowed: true,
          folders: [{ path: "/home/ana/notes", access: "read_write" }],
        },
      ],
    ]);
    expect(await serverCard("Notes")).toBeTruthy();
  });

  it("edits a server from its settings and keeps the dialog open with the backend's refusal", async () => {
    const user = renderRow();
    await user.click(within(await serverCard("Files")).getByRole("button", { name: "Edit Files" }));
    expect(within(dialog()).getByRole("heading", { name: "Edit Files" })).toBeTruthy();
    expect((screen.getByLabelText("Arguments, one per line") as HTMLTextAreaElement).value).toBe(
      "-y\n@modelcontextprotocol/server-filesystem\n/home/ana/My Notes",
    );
    expect((screen.getByLabelText("Value of variable 1") as HTMLInputElement).value).toBe("debug");
    expect((screen.getByLabelText("Access to folder 1") as HTMLSelectElement).value).toBe("read_only");

    refusal = jsonResponse({ detail: "/home/ana/My Notes is not an existing folder." }, 422);
    await user.click(screen.getByRole("button", { name: "Save changes" }));
    expect((await within(dialog()).findByRole("alert", {}, patience)).textContent).toBe(
      "/home/ana/My Notes is not an existing folder.",
    );

    refusal = undefined;
    await user.clear(screen.getByLabelText("Name"));
    await user.type(screen.getByLabelText("Name"), "Notes");
    await user.click(screen.getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), patience);
    expect(writes().map(([method, path, body]) => [method, path, body.name])).toEqual([
      ["PUT", "/tools/servers/s1", "Files"],
      ["PUT", "/tools/servers/s1", "Notes"],
    ]);
    expect(await serverCard("Notes")).toBeTruthy();
  });

  it("deletes a server only after the confirmation", async () => {
    const user = renderRow();
    await user.click(within(await serverCard("Files")).getByRole("button", { name: "Delete Files" }));
    await user.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    expect(writes()).toEqual([]);
    await user.click(within(await serverCard("Files")).getByRole("button", { name: "Delete Files" }));
    expect(
      within(dialog()).getByText("Files and its settings are removed. Chats keep the calls it answered."),
    ).toBeTruthy();
    await user.click(within(dialog()).getByRole("button", { name: "Delete server" }));
    await waitFor(() => expect(screen.queryByRole("listitem", { name: "Files" })).toBeNull(), patience);
    expect(writes()).toEqual([["DELETE", "/tools/servers/s1", null]]);
  });
});

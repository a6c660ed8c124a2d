import type { Page, Route } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { blockingFindings } from "./support/accessibility";
import type { KavriSession } from "./support/kavri-session";
import { saveScreen } from "./support/screens";
import { openSettings, SettingsUi } from "./settings-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

const deadlineMs = 60_000;

interface ScriptedServer {
  id: string;
  name: string;
  [field: string]: unknown;
}

/**
 * Answers the tool-server routes in the page's stead, as the backend
 * documents them, keeping what was added; every other request goes on to the
 * backend. Returns the bodies of the writes it received.
 */
async function scriptToolRoutes(page: Page, backendPort: number, origin: string) {
  const servers: ScriptedServer[] = [
    {
      id: "built_in",
      name: "Kavri Vude",
      built_in: true,
      state: "running",
      state_detail: "",
      tools: [{ name: "run_code", title: "Run code", description: "Runs a program in the sandbox.", enabled: true }],
    },
  ];
  const writes: unknown[] = [];
  const cors = {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type, X-Kavri-Instance-Token",
  };
  const answer = (route: Route, status: number, body: unknown) =>
    route.fulfill({ status, headers: { ...cors, "Content-Type": "application/json" }, body: JSON.stringify(body) });
  await page.route(
    (url) => url.port === String(backendPort) && url.pathname.startsWith("/tools"),
    async (route) => {
      const request = route.request();
      const path = new URL(request.url()).pathname;
      if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
      if (request.method() === "GET" && path === "/tools") return answer(route, 200, { servers });
      if (request.method() === "POST" && path === "/tools/servers") {
        const body = request.postDataJSON() as Record<string, unknown>;
        writes.push(body);
        const added: ScriptedServer = {
          ...body,
          id: `s${servers.length}`,
          name: String(body.name),
          built_in: false,
          state: "stopped",
          state_detail: "",
          tools: [],
        };
        servers.push(added);
        return answer(route, 201, added);
      }
      return answer(route, 404, { detail: "Not found" });
    },
  );
  return writes;
}

describe("the Tools row of Connections", () => {
  it("lists the built-in server and adds one from the keyboard, with nothing blocking a screen reader", async () => {
    session = await openSettings();
    const writes = await scriptToolRoutes(session.page, session.backend!.runtime.port, session.site.origin);
    const ui = new SettingsUi(session.page);
    const page = session.page;

    await ui.openSection("Connections");
    const tools = ui.row("Tools");
    const runCode = tools.getByRole("switch", { name: "Run code (Kavri Vude)" });
    await runCode.waitFor({ timeout: deadlineMs });
    expect(await runCode.isChecked()).toBe(true);
    expect(await blockingFindings(page, "Tools row", ".kavri-tools")).toEqual([]);

    await tools.getByRole("button", { name: "Add server" }).focus();
    await page.keyboard.press("Enter");
    const dialog = ui.dialog();
    await dialog.waitFor({ timeout: deadlineMs });
    await page.keyboard.type("Files");
    await dialog.getByLabel("Command", { exact: true }).fill("npx");
    await dialog.getByLabel("Arguments, one per line").fill("-y\n@modelcontextprotocol/server-filesystem");
    await dialog.getByRole("button", { name: "Add folder" }).click();
    await dialog.getByLabel("Folder 1", { exact: true }).fill("/tmp");
    await dialog.getByRole("checkbox", { name: "Allow network" }).check();
    await ui.waitForText(/can reach the internet/, dialog);
    expect(await blockingFindings(page, "Add server dialog", "[role=dialog]")).toEqual([]);
    await saveScreen(page, "settings-tools-add-server");
    await dialog.getByRole("button", { name: "Add server" }).click();
    await ui.waitForGone(dialog);

    await tools.getByRole("listitem", { name: "Files" }).waitFor({ timeout: deadlineMs });
    expect(writes).toEqual([
      {
        name: "Files",
        transport: "stdio",
        command: "npx",
        arguments: ["-y", "@modelcontextprotocol/server-filesystem"],
        url: "",
        environment: [],
        network_allowed: true,
        folders: [{ path: "/tmp", access: "read_only" }],
      },
    ]);
    expect(await tools.getByRole("listitem", { name: "Files" }).innerText()).toContain("Stopped");
    await saveScreen(page, "settings-tools");
    expect(session.pageErrors).toEqual([]);
  });
});

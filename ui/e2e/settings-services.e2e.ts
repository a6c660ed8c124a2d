import { afterEach, describe, expect, it } from "vitest";
import type { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";
import { saveScreen } from "./support/screens";
import { openSettings, SettingsUi } from "./settings-ui";
import { backendRequest } from "./workspace-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

const chatModels = ["gpt-oss:20b", "qwen3:8b", "gemma3:4b", "tiny-context:1b"];

// The fake Ollama behind the real backend is what these rows report on.
describe.skipIf(usesStandInBackend())("the Models, Connections and About sections", () => {
  it("shows Ollama missing, then its models once it runs and Refresh is pressed", async () => {
    session = await openSettings({ ollama: "later" });
    const ui = new SettingsUi(session.page);

    await ui.openSection("Models");
    const installed = ui.row("Installed local models");
    await ui.waitForText("Waiting for Ollama", installed);
    await ui.waitForText("Ollama not reachable", installed);
    expect(await ui.row("Embed model").innerText()).toContain("nomic-embed-text");
    await saveScreen(ui.page, "settings-models-ollama-stopped");
    await ui.openSection("Connections");
    await ui.waitForText("Not running", ui.row("Ollama"));
    await ui.waitForText("Online", ui.row("Backend"));
    // The row names what the backend itself reports: the engine, or why none runs code.
    const runner = (await backendRequest(session, "GET", "/runner/status")) as { available: boolean; engine?: string };
    await ui.waitForText(
      runner.available ? (runner.engine === "docker" ? "Docker" : runner.engine!) : "Unavailable",
      ui.row("Code runner"),
    );
    expect(await ui.row("Backend").innerText()).toContain("C++ sidecar");
    await saveScreen(ui.page, "settings-connections-ollama-stopped");

    await session.startOllama();
    await ui.openSection("Models");
    await installed.getByRole("button", { name: "Refresh" }).click();
    await ui.waitForText("4 chat models installed", installed);
    expect(await installed.locator(".kavri-chip").allInnerTexts()).toEqual(chatModels);
    await saveScreen(ui.page, "settings-models");
    await ui.openSection("Connections");
    await ui.waitForText("Connected", ui.row("Ollama"));
    expect(await ui.row("Ollama").innerText()).toContain(new URL(session.ollamaUrl).host);
    await saveScreen(ui.page, "settings-connections");

    await ui.openSection("About");
    await ui.waitForText("v1.0.8");
    expect(await ui.row("Updates").innerText()).toContain("Debian package");
    await saveScreen(ui.page, "settings-about");
    expect(session.commands).toContain("app_version");
  });

  it("shows the version the shell reports", async () => {
    session = await openSettings({ appVersion: " 2.4.1\n" });
    const ui = new SettingsUi(session.page);
    await ui.openSection("About");
    await ui.waitForText("v2.4.1");
    await ui.openSection("General");
    await ui.openSection("About");
    expect(session.commands.filter((name) => name === "app_version")).toHaveLength(1);
  });
});

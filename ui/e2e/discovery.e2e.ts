import { afterEach, describe, expect, it } from "vitest";
import type { KavriSession } from "./support/kavri-session";
import { KavriUi } from "./support/kavri-ui";
import { usesStandInBackend } from "./support/paths";
import { saveScreen } from "./support/screens";
import { backendRequest, openWorkspaceWithProfile } from "./workspace-ui";

let openSession: KavriSession | null = null;

afterEach(async () => {
  await openSession?.close();
  openSession = null;
});

interface CatalogueEntry {
  name: string;
  installed: boolean;
  pull_command: string;
}

async function openDiscovery(): Promise<{ session: KavriSession; catalogue: CatalogueEntry[] }> {
  const opened = await openWorkspaceWithProfile();
  openSession = opened;
  await new KavriUi(opened.page).goTo("Discovery");
  await opened.page.getByRole("region", { name: "Model recommendations" }).waitFor({ timeout: 60_000 });
  const report = (await backendRequest(opened, "GET", "/discovery")) as { recommended_models?: CatalogueEntry[] };
  return { session: opened, catalogue: report.recommended_models ?? [] };
}

async function fakeOllamaControl(session: KavriSession, method: string, path: string, body?: unknown) {
  const response = await fetch(`${session.ollamaUrl}${path}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`The fake Ollama refused ${method} ${path}: ${response.status}`);
}

function rowNames(session: KavriSession): Promise<string[]> {
  return session.page
    .locator(".kavri-discovery-row")
    .evaluateAll((rows) => rows.map((row) => row.getAttribute("data-model") ?? ""));
}

describe.skipIf(usesStandInBackend())("the Discovery page", () => {
  it("lists the backend's catalogue under its filters and copies a pull command", async () => {
    const { session, catalogue } = await openDiscovery();
    const page = session.page;
    const candidates = catalogue.filter((model) => !model.installed);
    const installed = catalogue.filter((model) => model.installed);
    expect(catalogue.length).toBeGreaterThan(0);

    const facts = await page.getByRole("region", { name: "Machine" }).innerText();
    expect(facts).toContain(`${installed.length} installed · ${candidates.length} pull candidates`);
    expect((await rowNames(session)).sort()).toEqual(candidates.map(({ name }) => name).sort());

    const tabs = page.getByRole("tablist", { name: "Recommendation filters" });
    await tabs.getByRole("tab", { name: /^All/ }).click();
    expect((await rowNames(session)).sort()).toEqual(catalogue.map(({ name }) => name).sort());
    await tabs.getByRole("tab", { name: /^Installed/ }).click();
    expect((await rowNames(session)).sort()).toEqual(installed.map(({ name }) => name).sort());
    await tabs.getByRole("tab", { name: /^Pull candidates/ }).click();

    const target = candidates[0];
    const copy = page
      .locator(".kavri-discovery-rows")
      .getByRole("button", { name: `Copy ${target.name} pull command` });
    expect(await copy.getAttribute("title")).toBe(target.pull_command);
    await copy.click();
    await page.waitForFunction(
      (name) =>
        document
          .querySelector(`.kavri-discovery-rows [aria-label="Copy ${name} pull command"]`)
          ?.getAttribute("title") === "Copied",
      target.name,
    );
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(target.pull_command);
    await saveScreen(page, "discovery");
    expect(session.pageErrors).toEqual([]);
  });

  it("pulls a model through the backend with its progress, then lists it as installed", async () => {
    const { session, catalogue } = await openDiscovery();
    const page = session.page;
    // The primary recommendation: its name shows twice, in its card and in its row.
    const primaryName = await page
      .getByRole("region", { name: "Primary recommendation" })
      .getByRole("heading")
      .innerText();
    const target = catalogue.find((model) => model.name === primaryName && !model.installed);
    if (!target) throw new Error(`The primary recommendation ${primaryName} is not a model to pull`);
    await fakeOllamaControl(session, "PUT", "/_fake/pull", { hold_after: 3 });
    const row = page.locator(`.kavri-discovery-row[data-model="${target.name}"]`);
    await row.getByRole("button", { name: `Pull ${target.name}` }).click();
    // Held in the middle: the pull shows one bar, whether or not the model is also the primary recommendation.
    const bars = page.getByRole("progressbar", { name: `${target.name} pull progress` });
    await bars.first().waitFor({ timeout: 60_000 });
    expect(await bars.count()).toBe(1);
    await fakeOllamaControl(session, "POST", "/_fake/release");
    await page
      .getByRole("tablist", { name: "Recommendation filters" })
      .getByRole("tab", { name: /^Installed/ })
      .click();
    await page
      .locator(`.kavri-discovery-row[data-model="${target.name}"]`)
      .getByText("Installed")
      .waitFor({ timeout: 120_000 });
    expect(session.pageErrors).toEqual([]);
  });
});

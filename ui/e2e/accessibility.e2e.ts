import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { blockingFindings, type AccessibilityFinding } from "./support/accessibility";
import { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";
import { SettingsUi } from "./settings-ui";
import { SidebarUi } from "./sidebar-ui";
import { backendRequest, WorkspaceUi } from "./workspace-ui";

const deadlineMs = 60_000;
const themes = ["light", "dark", "crt-green", "crt-amber", "synthwave", "nasa"];
const settingsSections = ["General", "Profiles", "Models", "Connections", "Data", "About"];

// An answer with the pieces a saved reply can show: emphasis, a list, a table and a runnable block.
const answer = [
  "Here is **a zebra** with a list:",
  "",
  "- one",
  "- two",
  "",
  "| Name | Stripes |",
  "| --- | --- |",
  "| zebra | many |",
  "",
  "```python",
  "print('zebra')",
  "```",
  "",
  "Done.",
].join("\n");

// One backend and one browser for all themes: each theme meets the first start
// afresh, so the profile the previous theme made is removed before it.
let session: KavriSession | null = null;

beforeAll(async () => {
  if (usesStandInBackend()) return;
  session = await KavriSession.open();
});

afterAll(async () => {
  await session?.close();
  session = null;
});

async function removeEveryProfile(opened: KavriSession): Promise<void> {
  const profiles = (await backendRequest(opened, "GET", "/users")) as { user_id: string }[];
  for (const { user_id: userId } of profiles) {
    const id = encodeURIComponent(userId);
    await backendRequest(opened, "DELETE", `/users/${id}?confirmation_user_id=${id}`);
  }
}

/** The runner window's state once its run has settled, whatever sandbox this machine has. */
async function waitForSettledRunner(page: Page): Promise<void> {
  await page.waitForFunction(
    () => /^(Done|Exit .*|Error|Docker down|Ready)$/.test(document.querySelector("[role=status]")?.textContent ?? ""),
    undefined,
    { timeout: deadlineMs },
  );
}

describe.skipIf(usesStandInBackend())("accessibility", () => {
  it.each(themes)(
    "every page and dialog in the %s theme has no serious or critical finding",
    async (theme) => {
      const opened = session!;
      const page = opened.page;
      const sidebar = new SidebarUi(page);
      const workspace = new WorkspaceUi(page);
      const settings = new SettingsUi(page);
      const findings: AccessibilityFinding[] = [];
      const check = async (place: string, within?: string, on: Page = page) =>
        findings.push(...(await blockingFindings(on, place, within)));

      await removeEveryProfile(opened);
      await opened.seedStoredState({ state: { theme }, version: 11 });
      await page.goto(`${opened.site.origin}/index.html#/workspace`);
      await opened.ui.waitForTheme(theme);

      // The first start: Ollama answers before any profile exists, so a later step already reads "Connected".
      const wizard = sidebar.wizard();
      await wizard.getByText("Connected").waitFor({ timeout: deadlineMs });
      // The whole window: the wizard and, behind it, the Workspace of someone without a chat.
      await check("first-run wizard");
      const name = wizard.getByRole("textbox", { name: "Profile name" });
      await name.fill("ana");
      await name.press("Enter");
      await wizard.getByRole("button", { name: "Start chatting" }).click({ timeout: deadlineMs });
      await wizard.waitFor({ state: "detached", timeout: deadlineMs });

      await workspace.chooseModel("qwen3:8b", "0.5");
      await workspace.send(`[[answer:${answer}]] tell me about a zebra`);
      const saved = await workspace.waitForSavedAnswer("Done.");
      await check("Workspace with a chat");

      await page.getByRole("button", { name: "Export chat" }).click({ timeout: deadlineMs });
      await page.getByRole("menu", { name: "Export chat as" }).waitFor({ timeout: deadlineMs });
      await check("export menu", ".vude-header");
      await page.keyboard.press("Escape");
      await page.getByRole("menu").waitFor({ state: "detached", timeout: deadlineMs });

      await page.keyboard.press("Control+k");
      await sidebar.palette().waitFor({ timeout: deadlineMs });
      await sidebar.paletteInput().fill("zebra");
      await sidebar.waitForPaletteStatus(/^\d+ match(es)? across local chats\.$/);
      await check("search palette", ".search-palette");
      await page.keyboard.press("Escape");
      await sidebar.palette().waitFor({ state: "detached", timeout: deadlineMs });

      await sidebar.profileTrigger().click({ timeout: deadlineMs });
      await page.getByRole("menu").waitFor({ timeout: deadlineMs });
      await check("profile menu", ".profile-switcher");
      await page.keyboard.press("Escape");
      await page.getByRole("menu").waitFor({ state: "detached", timeout: deadlineMs });

      const card = sidebar.chatCards().first();
      await card.hover();
      await card.getByRole("button", { name: /^Delete / }).click({ timeout: deadlineMs });
      const deletion = page.getByRole("dialog", { name: "Delete chat" });
      await deletion.waitFor({ timeout: deadlineMs });
      await check("chat deletion dialog", "[role=dialog]");
      await deletion.getByRole("button", { name: "Cancel" }).click();
      await deletion.waitFor({ state: "detached", timeout: deadlineMs });

      const opening = opened.windows.nextWindow();
      await saved.getByRole("button", { name: "Run", exact: true }).click({ timeout: deadlineMs });
      const runner = await opening;
      await waitForSettledRunner(runner.page);
      await check("runner page", undefined, runner.page);
      await runner.page.close();

      // The sidebar was checked with the Workspace; the other pages need only their own content.
      await opened.ui.goTo("Discovery");
      await page.getByRole("region", { name: "Model recommendations" }).waitFor({ timeout: deadlineMs });
      await check("Discovery", "main");

      await opened.ui.goTo("Diagnostics");
      await page.getByRole("region", { name: "Runtime" }).getByText("Connected").waitFor({ timeout: deadlineMs });
      await check("Diagnostics", "main");

      await opened.ui.goTo("Settings");
      for (const section of settingsSections) {
        await settings.openSection(section);
        if (section === "Data") await settings.waitForBackups();
        await check(`Settings, ${section}`, section === settingsSections[0] ? "main" : ".kavri-settings-body");
      }

      expect(findings).toEqual([]);
    },
    300_000,
  );
});

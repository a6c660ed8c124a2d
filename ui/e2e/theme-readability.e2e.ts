import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import type { KavriSession } from "./support/kavri-session";
import { KavriUi } from "./support/kavri-ui";
import { usesStandInBackend } from "./support/paths";
import { saveScreen } from "./support/screens";
import { backendRequest, openWorkspaceWithProfile, WorkspaceUi } from "./workspace-ui";

// Every theme at the smallest window the shell allows, over one chat that has
// a run: what a person reads must keep its case, its line and its colours.

const themes = ["light", "dark", "crt-green", "crt-amber", "synthwave", "nasa"];
const model = "gemma3:4b";
const smallestWindow = { width: 1200, height: 760 };
const deadlineMs = 60_000;
// Fits the narrowest sidebar's card as typed, but not in capitals with wide spacing.
const shortTitle = "Spring garden plan";
const longTitle = "Comparing the watering schedules of every plant in the back garden this spring";

let session: KavriSession | null = null;

async function useTheme(page: Page, theme: string): Promise<void> {
  await page.evaluate((name) => {
    const record = JSON.parse(window.localStorage.getItem("kavri-ui-state") ?? "{}");
    record.state = { ...record.state, theme: name };
    window.localStorage.setItem("kavri-ui-state", JSON.stringify(record));
  }, theme);
  await page.reload();
  await new KavriUi(page).waitForTheme(theme);
}

/** The text transform of every element whose own text names the model. */
function modelNameTransforms(page: Page): Promise<string[]> {
  return page.evaluate((name) => {
    const found: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent?.includes(name) || !node.parentElement) continue;
      const style = getComputedStyle(node.parentElement);
      found.push(`${node.parentElement.className || node.parentElement.tagName}: ${style.textTransform}`);
    }
    return found;
  }, model);
}

/** How many lines the element's text takes. */
function lineCount(page: Page, selector: string): Promise<number[]> {
  return page.locator(selector).evaluateAll((elements) =>
    elements.map((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
    }),
  );
}

describe.skipIf(usesStandInBackend())("every theme at the smallest window", () => {
  beforeAll(async () => {
    session = await openWorkspaceWithProfile();
    const page = session.page;
    await page.setViewportSize(smallestWindow);
    const ui = new WorkspaceUi(page);
    await ui.chooseModel(model, "0.3");
    await ui.send("[[answer:Here you go:\n\n```python\nprint('hi')\n```\n\nDone.]] Please write a small program");
    await ui.waitForSavedAnswer("Done.");
    await backendRequest(session, "PATCH", "/threads/main/title", { user_id: "ana", title: shortTitle });
    // A second chat whose title wraps in a narrow card, so that Diagnostics has a run card for each.
    await page.getByRole("button", { name: "New chat" }).click();
    await page.getByRole("button", { name: "Edit chat title" }).click();
    await page.getByPlaceholder("Vude title").fill(longTitle);
    await page.getByPlaceholder("Vude title").press("Enter");
    await ui.chooseModel(model, "0.3");
    await ui.send("[[answer:Noted.]] Keep a list of the plants");
    await ui.waitForSavedAnswer("Noted.");
  });

  afterAll(async () => {
    await session?.close();
    session = null;
  });

  it.each(themes)("%s: the Workspace keeps model names and titles as written, on one line", async (theme) => {
    if (!session) throw new Error("No session");
    const page = session.page;
    await useTheme(page, theme);
    const title = page.locator(".sidebar-chat-title", { hasText: shortTitle });
    await title.click({ timeout: deadlineMs });
    await page.getByTitle("This chat already started with this model.").waitFor({ timeout: deadlineMs });

    // Both chat cards and the header's lock chip name the model.
    const transforms = await modelNameTransforms(page);
    expect(transforms.length).toBeGreaterThanOrEqual(3);
    expect(transforms.filter((entry) => !entry.endsWith(": none"))).toEqual([]);
    expect(await title.evaluate((element) => element.scrollWidth <= element.clientWidth)).toBe(true);

    const launcher = page.locator(".sidebar-search-launcher");
    expect(await lineCount(page, ".sidebar-search-launcher > span")).toEqual([1]);
    const [text, hint] = await Promise.all([
      launcher.locator("span").boundingBox(),
      launcher.locator("kbd").boundingBox(),
    ]);
    expect(text && hint && Math.abs(text.y + text.height / 2 - (hint.y + hint.height / 2)) < 4).toBe(true);

    // A new chat offers the drop-downs: drawn in the theme's colours, never in the toolkit's.
    await page.getByRole("button", { name: "New chat" }).click();
    const select = new WorkspaceUi(page).settingSelect("Model");
    await select.waitFor({ timeout: deadlineMs });
    const look = await select.evaluate((element) => {
      const style = getComputedStyle(element);
      return { appearance: style.appearance, colour: style.color, textColour: getComputedStyle(document.body).color };
    });
    await saveScreen(page, `theme-${theme}-new-chat`);
    expect(look).toEqual({ appearance: "none", colour: look.textColour, textColour: look.textColour });
  });

  it.each(themes)("%s: Diagnostics keeps values and dates on one line and run cards alike", async (theme) => {
    if (!session) throw new Error("No session");
    const page = session.page;
    await useTheme(page, theme);
    await new KavriUi(page).goTo("Diagnostics");
    await page.locator(".kavri-run-card").first().waitFor({ timeout: deadlineMs });

    expect((await modelNameTransforms(page)).filter((entry) => !entry.endsWith(": none"))).toEqual([]);
    for (const count of await lineCount(
      page,
      ".kavri-run-metric dd, .kavri-run-card-foot > span, .kavri-run-card h3",
    )) {
      expect(count).toBe(1);
    }
    // A figure is read whole, unit included ("1000.00 tok/s"), never cut short.
    const cutFigures = await page
      .locator(".kavri-run-metric dd")
      .evaluateAll((values) =>
        values.filter((value) => value.scrollWidth > value.clientWidth).map((value) => value.textContent),
      );
    expect(cutFigures).toEqual([]);
    await saveScreen(page, `theme-${theme}-diagnostics`);
    const heights = await page
      .locator(".kavri-run-card")
      .evaluateAll((cards) => cards.map((card) => Math.round(card.getBoundingClientRect().height)));
    expect(new Set(heights).size).toBe(1);
    await new KavriUi(page).goTo("Workspace");
  });

  it("offers neither renaming nor a new chat while no profile is current", async () => {
    if (!session) throw new Error("No session");
    const page = session.page;
    await page.evaluate(() => {
      const record = JSON.parse(window.localStorage.getItem("kavri-ui-state") ?? "{}");
      record.state = { ...record.state, currentUserId: "", theme: "dark" };
      window.localStorage.setItem("kavri-ui-state", JSON.stringify(record));
    });
    await page.reload();
    await page.getByText("Choose a profile in the workspace first.").waitFor({ timeout: deadlineMs });
    for (const name of ["Edit chat title", "Create chat", "New chat"]) {
      const disabled = await page.getByRole("button", { name, exact: true }).isDisabled();
      expect({ name, disabled }).toEqual({ name, disabled: true });
    }
  });
});

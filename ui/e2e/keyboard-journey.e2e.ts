import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";
import { storedUiFields } from "./support/stored-ui-state";
import { waitUntil } from "./support/wait-until";
import { SidebarUi } from "./sidebar-ui";
import { WorkspaceUi } from "./workspace-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

const deadlineMs = 60_000;

interface FocusedElement {
  name: string;
  role: string;
  className: string;
  inside: string;
}

/** The focused element as a person hears it: its name, its role and the landmark or dialog it sits in. */
function focusedElement(page: Page): Promise<FocusedElement> {
  return page.evaluate(() => {
    const focused = document.activeElement as HTMLElement | null;
    if (!focused || focused === document.body) return { name: "", role: "", className: "", inside: "" };
    // A form control inside its label is named by the label's own text ("Model"), not by its options.
    const labelElement = (focused as HTMLSelectElement).labels?.[0];
    const label = labelElement
      ? [...labelElement.childNodes]
          .filter((node) => node !== focused)
          .map((node) => node.textContent ?? "")
          .join("")
          .trim()
      : undefined;
    const name = focused.getAttribute("aria-label") ?? label ?? (focused.textContent ?? "").trim();
    const container = focused.closest("[role=dialog], [role=menu], aside, main");
    return {
      name,
      role: focused.getAttribute("role") ?? focused.tagName.toLowerCase(),
      className: focused.className,
      inside: container ? (container.getAttribute("role") ?? container.tagName.toLowerCase()) : "",
    };
  });
}

/** Presses `key` until the focus reaches what `wanted` accepts; a journey that needs more presses fails. */
async function pressUntilFocused(
  page: Page,
  key: string,
  description: string,
  wanted: (focused: FocusedElement) => boolean,
  maximumPresses = 40,
): Promise<number> {
  for (let presses = 1; presses <= maximumPresses; presses += 1) {
    await page.keyboard.press(key);
    if (wanted(await focusedElement(page))) return presses;
  }
  throw new Error(
    `${key} did not reach ${description} within ${maximumPresses} presses; it is on ${JSON.stringify(await focusedElement(page))}`,
  );
}

async function waitForFocus(page: Page, description: string, wanted: (focused: FocusedElement) => boolean) {
  await waitUntil(
    `the focus to reach ${description}`,
    async () => (wanted(await focusedElement(page)) ? true : undefined),
    deadlineMs,
  );
}

const isPrompt = (focused: FocusedElement) => focused.name === "Prompt" && focused.role === "textarea";

// Everything here is done with the keyboard; setup through the backend stands
// for what happened before the person sat down, never for a step of the journey.
describe.skipIf(usesStandInBackend())("the keyboard alone", () => {
  it("creates a profile, sends a prompt, searches, jumps to a hit and switches profile", async () => {
    session = await KavriSession.open();
    const page = session.page;
    const sidebar = new SidebarUi(page);
    const workspace = new WorkspaceUi(page);

    // The wizard puts the focus in its name field.
    const wizard = sidebar.wizard();
    await wizard.waitFor({ timeout: deadlineMs });
    await waitForFocus(page, "the profile name field", (focused) => focused.name === "Profile name");
    await page.keyboard.type("ana");
    await page.keyboard.press("Enter");
    await wizard.getByText('Profile "ana" created.').waitFor({ timeout: deadlineMs });
    await wizard.getByRole("button", { name: "Start chatting" }).waitFor({ timeout: deadlineMs });
    await pressUntilFocused(page, "Tab", "Start chatting", (focused) => focused.name === "Start chatting");
    await page.keyboard.press("Enter");
    await wizard.waitFor({ state: "detached", timeout: deadlineMs });
    // Leaving the wizard puts the person where the chatting starts.
    await waitForFocus(page, "the prompt after the wizard", isPrompt);
    // A second profile, made elsewhere, to switch to at the end.
    await session.createProfile("bo");

    await pressUntilFocused(page, "Shift+Tab", "the model choice", (focused) => focused.name === "Model");
    await page.keyboard.type("qwen3:8b");
    expect(await workspace.settingSelect("Model").inputValue()).toBe("qwen3:8b");
    await pressUntilFocused(page, "Tab", "the prompt", isPrompt);
    expect(await workspace.prompt().evaluate((field) => getComputedStyle(field).outlineStyle)).toBe("solid");
    await page.keyboard.type("[[answer:The zebra has stripes.]] tell me about a zebra");
    await page.keyboard.press("Enter");
    await workspace.waitForSavedAnswer("The zebra has stripes.");

    // In a fresh window the prompt is two key presses from the top.
    await page.reload();
    await workspace.waitForSavedAnswer("The zebra has stripes.");
    expect(await pressUntilFocused(page, "Tab", "Skip to prompt", (focused) => focused.name === "Skip to prompt")).toBe(
      1,
    );
    await page.keyboard.press("Enter");
    await waitForFocus(page, "the prompt", isPrompt);

    // The palette opens over the prompt, walks its hits and hands the focus back to the prompt.
    await page.keyboard.press("Control+k");
    const palette = sidebar.palette();
    await palette.waitFor({ timeout: deadlineMs });
    await waitForFocus(page, "the search field", (focused) => focused.name === "Search chats");
    await page.keyboard.type("zebra");
    await sidebar.waitForPaletteStatus(/^\d+ match(es)? across local chats\.$/);
    const announcement = palette.locator(".search-announcement");
    expect(await announcement.innerText()).toMatch(/^1 of \d+, This chat: /);
    await page.keyboard.press("ArrowDown");
    expect(await announcement.innerText()).toMatch(/^2 of \d+, This chat: .*zebra has stripes.* Jump to match\.$/);
    await page.keyboard.press("Enter");
    await palette.waitFor({ state: "detached", timeout: deadlineMs });
    await page.getByRole("navigation", { name: "Find in chat" }).waitFor({ timeout: deadlineMs });
    await waitForFocus(page, "the prompt again", isPrompt);

    // The profile switcher sits in the sidebar's footer, a few presses back from the page.
    await pressUntilFocused(page, "Shift+Tab", "the profile switcher", (focused) =>
      focused.className.includes("profile-trigger"),
    );
    await page.keyboard.press("Enter");
    await waitForFocus(
      page,
      "the first profile",
      (focused) => focused.inside === "menu" && focused.name.startsWith("ana"),
    );
    await pressUntilFocused(page, "ArrowDown", "profile bo", (focused) => focused.name.startsWith("bo"), 3);
    await page.keyboard.press("Enter");
    await waitUntil(
      "profile bo to become current",
      async () => ((await storedUiFields(page)).currentUserId === "bo" ? true : undefined),
      deadlineMs,
    );
    await waitForFocus(page, "the profile switcher again", (focused) => focused.className.includes("profile-trigger"));
    expect(session.pageErrors).toEqual([]);
  });
});

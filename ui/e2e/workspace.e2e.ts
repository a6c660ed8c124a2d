import { afterEach, describe, expect, it } from "vitest";
import type { KavriSession } from "./support/kavri-session";
import { KavriUi } from "./support/kavri-ui";
import { usesStandInBackend } from "./support/paths";
import { waitUntil } from "./support/wait-until";
import { openWorkspaceWithProfile, WorkspaceUi } from "./workspace-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

// A trace long enough to open the thinking panel while the model is still deciding;
// the answer is held after its first piece so that its streaming form can be seen.
const trace = `Weighing the options. ${"Thinking some more. ".repeat(15)}`.trim();
const codeAnswer = `[[think:${trace}]][[delay:80]][[hold_after:1]][[answer:Here you go:\n\n\`\`\`python\nprint('hi')\n\`\`\`\n\nDone.]]`;

// These journeys need the real backend and the fake Ollama: the stand-in keeps no profiles or runs.
describe.skipIf(usesStandInBackend())("a conversation on the Workspace page", () => {
  it("streams the trace and answer of a prompt with a text attachment, then shows saved Markdown", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    const page = session.page;
    await ui.chooseModel("qwen3:8b", "0.3");
    // The first screen never fetches the Markdown renderer or the highlighter.
    const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name));
    expect(fetched.filter((url) => /markdown-renderer|code-block/.test(url))).toEqual([]);
    await ui.attachTextFile("notes.MD", "# Notes\nshopping list");
    await ui.waitForText("MD - 21 B");

    await ui.send(`${codeAnswer} Please answer.`);
    await page.locator(".vude-waiting-button").click({ timeout: 60_000 });
    await ui.waitForText("Weighing the options.", page.locator(".vude-thinking-panel"));

    // While streaming the answer is plain text; once saved it becomes Markdown.
    await page.locator(".vude-message-assistant .vude-plain-text").first().waitFor({ timeout: 60_000 });
    await session.releaseOllamaHolds();
    const answer = await ui.waitForSavedAnswer("Done.");
    const code = answer.locator(".code-block-code");
    await code.waitFor({ timeout: 60_000 });
    expect(await code.innerText()).toBe("print('hi')");
    expect(await answer.locator(".vude-code-label").innerText()).toBe("PYTHON");
    expect(await code.locator("span.token").count()).toBeGreaterThan(0);

    await answer.locator(".vude-code-copy").click();
    await ui.waitForText("Copied", answer.locator(".vude-code-block"));
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("print('hi')");

    expect(await ui.messages("user").first().innerText()).toContain("notes.MD");
    await expect(ui.settingGroup("Model").innerText()).resolves.toContain("qwen3:8b");
    expect(session.pageErrors).toEqual([]);
  });

  it("shows a saved code block's language, Run and Copy after a reload before its colours arrive", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    const page = session.page;
    await ui.chooseModel("gemma3:4b", "0.3");
    await ui.send("[[answer:Try this:\n\n```python\nprint('hi')\n```\n\nDone.]] show me");
    await ui.waitForSavedAnswer("Done.");

    // The highlighter's module is held back until the header has been seen.
    let releaseHighlighter = () => {};
    const highlighterHeld = new Promise<void>((resolve) => (releaseHighlighter = resolve));
    let highlighterAsked = false;
    await page.route(/\/assets\/highlighted-code-[^/]*\.js$/, async (route) => {
      highlighterAsked = true;
      await highlighterHeld;
      await route.continue();
    });
    await page.reload();
    const block = ui.savedAnswers().last().locator(".vude-code-block");
    await block.locator(".vude-code-plain").waitFor({ timeout: 60_000 });
    await waitUntil("the highlighter to be asked for", async () => highlighterAsked || undefined, 60_000);
    expect(await block.locator(".vude-code-label").innerText()).toBe("PYTHON");
    expect(await block.getByRole("button", { name: "Run" }).isVisible()).toBe(true);
    expect(await block.getByRole("button", { name: "Copy" }).isVisible()).toBe(true);
    expect(await block.locator(".vude-code-plain").innerText()).toBe("print('hi')");

    releaseHighlighter();
    await block.locator(".code-block-code span.token").first().waitFor({ timeout: 60_000 });
    expect(await block.locator(".vude-code-plain").count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
  });

  it("retries the last answer in a new branch that streams, and branches from an earlier answer", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    await ui.chooseModel("qwen3:8b", "model-default");
    await ui.send("[[answer:First answer.]] one");
    await ui.waitForSavedAnswer("First answer.");
    await ui.send("[[delay:30]][[answer:Second answer.]] two");
    await ui.waitForSavedAnswer("Second answer.");

    await ui.messageAction(ui.savedAnswers().last(), "Retry");
    const branchId = await ui.waitForThreadChange("main");
    await ui.page.locator(".vude-message-assistant .vude-plain-text").first().waitFor({ timeout: 60_000 });
    await ui.waitForSavedAnswer("Second answer.");
    expect(await ui.messages("user").last().innerText()).toContain("two");
    // The retried prompt is answered where it stands, not repeated.
    expect(await ui.messages("user").count()).toBe(2);

    await ui.messageAction(ui.savedAnswers().first(), "Branch");
    await ui.waitForThreadChange(branchId);
    await ui.page.waitForFunction(() => document.querySelectorAll(".vude-message-assistant").length === 1);
    expect(await ui.messages("user").count()).toBe(1);
  });

  it("keeps the partial answer of a stopped run", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    await ui.chooseModel("qwen3:8b", "0.5");
    await ui.send("[[tokens:40]][[hold_after:3]] count");
    await ui.waitForText("t1 t2 t3");
    await ui.page.getByRole("button", { name: "Stop" }).click();
    const partial = await ui.waitForSavedAnswer("t1 t2 t3");
    expect(await partial.innerText()).not.toContain("t40");
  });

  it("shows a run that fails in Ollama with its message in the banner", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    await ui.chooseModel("qwen3:8b", "0.5");
    await ui.send("[[tokens:10]][[fail_after:2]][[error:the model ran out of memory]] go");
    const banner = ui.page.getByRole("alert");
    await banner.waitFor({ timeout: 60_000 });
    expect(await banner.innerText()).toContain("the model ran out of memory");
  });

  it("compacts a long chat from the context meter and shows the marker", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    await ui.chooseModel("tiny-context:1b", "0.5");
    const filler = "word ".repeat(300);
    await ui.send(`[[tokens:200]] ${filler}`);
    await ui.waitForSavedAnswer("t200");
    await ui.send(`[[answer:Second long answer.]] ${filler}`);
    await ui.waitForSavedAnswer("Second long answer.");

    const meter = ui.page.getByRole("button", {
      name: /^\d+% of context remaining until auto-compact\. Click to compact now\.$/,
    });
    await meter.click({ timeout: 60_000 });
    await ui.page.locator(".vude-compaction-card[data-history-index]").first().waitFor({ timeout: 60_000 });
    await ui.page.getByRole("button", { name: "Send", exact: true }).waitFor({ timeout: 60_000 });
    expect(await ui.page.locator(".vude-compaction-card").first().innerText()).toContain("Context compacted");
  });
});

describe.skipIf(usesStandInBackend())("details of the Workspace page", () => {
  it("sends an image to a vision model and renames the chat once it has started", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    const page = session.page;
    await ui.chooseModel("qwen3:8b", "0.5");
    await page.getByRole("button", { name: "Attach" }).click();
    expect(await page.getByRole("menuitem", { name: "Add image" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Attach" }).click();

    await ui.chooseModel("gemma3:4b", "0.5");
    await page.getByRole("button", { name: "Attach" }).click();
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("menuitem", { name: "Add image" }).click();
    const onePixelPng = Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
      "base64",
    );
    await (await chooser).setFiles({ name: "dot.png", mimeType: "image/png", buffer: onePixelPng });
    await ui.waitForText("PNG - 70 B");
    await ui.send("What is this");
    await ui.waitForSavedAnswer("[images: 1]");
    expect(await ui.messages("user").last().locator("img").getAttribute("alt")).toBe("dot.png");
    await expect(ui.settingGroup("Model").innerText()).resolves.toContain("gemma3:4b");

    await page.getByRole("button", { name: "Edit chat title" }).click();
    const field = page.getByPlaceholder("Vude title");
    await field.fill("Picture questions");
    await field.press("Enter");
    await page.getByRole("heading", { name: "Picture questions" }).waitFor({ timeout: 60_000 });
  });

  it("quotes an answer into the prompt", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    await ui.chooseModel("qwen3:8b", "0.5");
    await ui.send("[[answer:Line one.\nLine two.]] hi");
    const answer = await ui.waitForSavedAnswer("Line two.");
    await ui.prompt().fill("My note");
    await ui.messageAction(answer, "Quote");
    expect(await ui.prompt().inputValue()).toBe("My note\n\n> Line one.\n> Line two.");
    expect(await ui.page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Prompt");

    // The keyboard reaches the actions too: going back from the prompt lands on the last answer's row, which shows.
    await ui.page.mouse.move(0, 0);
    const actions = answer.getByRole("group", { name: "Message actions" });
    expect(await actions.evaluate((row) => getComputedStyle(row).opacity)).toBe("0");
    await ui.prompt().press("Shift+Tab");
    expect(
      await ui.page.evaluate(() => document.activeElement?.closest("[role=group]")?.getAttribute("aria-label")),
    ).toBe("Message actions");
    expect(await actions.evaluate((row) => getComputedStyle(row).opacity)).toBe("1");
  });

  it("keeps following a run while another page is shown", async () => {
    session = await openWorkspaceWithProfile();
    const ui = new WorkspaceUi(session.page);
    const frame = new KavriUi(session.page);
    await ui.chooseModel("qwen3:8b", "0.5");
    await ui.send("[[delay:40]][[tokens:60]] count slowly");
    await ui.waitForText("t1 t2");
    await frame.goTo("Diagnostics");
    await frame.goTo("Workspace");
    const answer = await ui.waitForSavedAnswer("t60");
    expect(await answer.innerText()).toContain("t1 t2 t3");
    expect(await ui.page.locator(".vude-streaming-piece").count()).toBe(0);
  });
});

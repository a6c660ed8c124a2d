import { afterEach, describe, expect, it } from "vitest";
import type { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";
import { saveScreen } from "./support/screens";
import { waitUntil } from "./support/wait-until";
import { SidebarUi } from "./sidebar-ui";
import { backendRequest, openWorkspaceWithProfile, WorkspaceUi } from "./workspace-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

/** Runs one prompt in a chat through the backend and waits for its answer, "Noted." */
async function answeredTurn(threadId: string, title: string, prompt: string) {
  const { run_id: runId } = await backendRequest(session!, "POST", "/vude", {
    prompt: `[[answer:Noted.]] ${prompt}`,
    user_id: "ana",
    thread_id: threadId,
    thread_title: title,
    vude_model: "qwen3:8b",
    temperature: 0.5,
    reasoning_mode: "off",
    cross_vude_memory: false,
    auto_compact_long_chats: false,
    attachments: [],
  });
  await waitUntil(
    `run ${runId} to finish`,
    async () => {
      const run = await backendRequest(session!, "GET", `/runs/${encodeURIComponent(runId)}`);
      return run.status === "completed" || run.status === "failed" ? run : undefined;
    },
    60_000,
  );
}

describe.skipIf(usesStandInBackend())("the chat search palette", () => {
  it("finds titles and messages across chats, opens a pick at its message, and F3 steps through the hits", async () => {
    session = await openWorkspaceWithProfile();
    await answeredTurn("main", "Main", "The zebra crossing is near.");
    await answeredTurn("main", "Main", "Nothing here.");
    await answeredTurn("main", "Main", "Another zebra appears.");
    await answeredTurn("garden", "Garden plans", "Plant a zebra plant by the door.");
    await answeredTurn("zebra-notes", "Zebra notes", "Stripes only.");
    const page = session.page;
    const sidebar = new SidebarUi(page);
    const workspace = new WorkspaceUi(page);
    await page.reload();
    await workspace.waitForText("Another zebra appears.");

    await page.keyboard.press("Control+k");
    const palette = sidebar.palette();
    await palette.waitFor();
    await waitUntil("the input to take the focus", async () =>
      (await sidebar.paletteInput().evaluate((input) => input === document.activeElement)) ? true : undefined,
    );
    await page.keyboard.type("z");
    // The status follows the typed text after a render; on a busy machine not at once.
    await sidebar.waitForPaletteStatus(/^Type at least 2 characters to search message content and chat titles\.$/);
    await page.keyboard.type("ebra");
    await sidebar.waitForPaletteStatus(/^\d+ matches across local chats\.$/);
    const thisChat = palette.getByRole("region", { name: "This chat" });
    const allChats = palette.getByRole("region", { name: "All chats" });
    expect(await thisChat.locator(".search-card").count()).toBe(2);
    expect(await allChats.locator(".search-group-title").allInnerTexts()).toEqual(
      expect.arrayContaining(["Garden plans", "Zebra notes"]),
    );
    expect(await allChats.locator(".search-highlight").first().innerText()).toMatch(/^zebra$/i);
    await saveScreen(page, "search-palette");

    // The second hit of this chat, by keyboard.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await palette.waitFor({ state: "detached" });
    const finder = page.getByRole("navigation", { name: "Find in chat" });
    await finder.waitFor({ timeout: 60_000 });
    expect(await finder.locator(".vude-find-position").innerText()).toBe("2 / 2");
    await page.keyboard.press("Shift+F3");
    await waitUntil("the finder to step back", async () =>
      (await finder.locator(".vude-find-position").innerText()) === "1 / 2" ? true : undefined,
    );
    await page.keyboard.press("F3");
    await waitUntil("the finder to step on", async () =>
      (await finder.locator(".vude-find-position").innerText()) === "2 / 2" ? true : undefined,
    );

    // A hit in another chat opens that chat at its message; the text is now a recent search.
    await page.keyboard.press("Control+k");
    await palette.waitFor();
    expect(await palette.locator(".search-chip").allInnerTexts()).toEqual(["zebra"]);
    await palette.locator(".search-chip").click();
    await sidebar.waitForPaletteStatus(/matches across local chats\.$/);
    await allChats.locator(".search-group", { hasText: "Garden plans" }).getByText("Jump to match").click();
    await waitUntil("the garden chat to open", async () =>
      (await workspace.storedThreadId()) === "garden" ? true : undefined,
    );
    await workspace.waitForText("Plant a zebra plant by the door.");
    expect(await page.locator(".vude-title-row h1").innerText()).toBe("Garden plans");
    expect(session.pageErrors).toEqual([]);
  });

  it("takes any text as a search: quotes, operators, markup and long input show results or the empty text", async () => {
    session = await openWorkspaceWithProfile();
    await answeredTurn("main", "Main", 'Odd text: "quoted" a*b NEAR(x) title:x <b>bold</b> (a|b)+ done.');
    const page = session.page;
    const sidebar = new SidebarUi(page);
    await new WorkspaceUi(page).waitForText(/done\.$/);
    await page.keyboard.press("Control+k");
    await sidebar.palette().waitFor();
    const inputs = [
      '""',
      '"',
      "**",
      "NEAR(",
      "title:x",
      "<img src=x onerror=alert(1)>",
      "(a|b)+",
      "a*b",
      "[",
      "\\",
      "x".repeat(1000),
    ];
    for (const text of inputs) {
      await sidebar.paletteInput().fill(text);
      const status = await sidebar.waitForPaletteStatus(
        /^(\d+ match(es)? across local chats\.|No matching threads or messages in local history\.|Type at least 2 characters to search message content and chat titles\.)$/,
      );
      expect(status, `status for ${text.slice(0, 40)}`).toBeTruthy();
    }
    await sidebar.paletteInput().fill("<b>bold");
    await sidebar.waitForPaletteStatus(/match/);
    expect(await sidebar.palette().locator("b").count()).toBe(0);
    expect(await sidebar.palette().locator("img").count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
  });
});

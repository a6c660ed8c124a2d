import { afterEach, describe, expect, it } from "vitest";
import { KavriSession } from "./support/kavri-session";
import { storedUiState } from "./support/stored-ui-state";
import { waitUntil } from "./support/wait-until";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

describe("the app frame", () => {
  it("loads with the frame and reaches the first-run state once the backend answers", async () => {
    session = await KavriSession.open();
    const { ui } = session;
    await ui.waitForStatus("Choose a profile");
    expect(await ui.route()).toBe("/workspace");
    // With no profile yet the first-run wizard greets the user; past it, the frame is there.
    const wizard = ui.page.getByRole("dialog", { name: "Welcome to Kavri Vude" });
    await wizard.waitFor();
    await wizard.getByRole("button", { name: "Skip for now" }).click();
    for (const label of ["Workspace", "Discovery", "Diagnostics", "Settings"]) {
      await expect(ui.navigationLink(label).isVisible()).resolves.toBe(true);
    }
    await expect(ui.page.getByText("Local AI workspace").isVisible()).resolves.toBe(true);
    expect(await ui.button("Restart backend").count()).toBe(0);
    expect(session.commands).toContain("backend_runtime");
    // The page asks to be shown and focused; the stand-in shell refuses both, as the real one does.
    await waitUntil("the window-showing requests", () =>
      session!.commands.includes("window_set_focus") ? true : undefined,
    );
    const showing = session.commands.filter((name) => name.startsWith("window_"));
    expect(showing).toEqual(["window_show", "window_set_focus"]);
    expect(session.pageErrors).toEqual([]);
  });

  it("reads Starting backend first, then Backend offline with a restart that brings it back", async () => {
    session = await KavriSession.open({ backend: "never-answers" });
    const { ui } = session;
    expect(await ui.statusText()).toBe("Starting backend");
    await ui.waitForStatus("Backend offline", 60_000);
    await ui.click("Restart backend");
    await ui.waitForStatus("Choose a profile", 60_000);
    expect(session.commands).toContain("restart_backend");
    expect(await ui.button("Restart backend").count()).toBe(0);
  });

  it("lands unknown and empty paths on the workspace without an extra history entry", async () => {
    session = await KavriSession.open({ storedState: storedUiState() });
    const { ui, page } = session;
    await ui.waitForStatus("Choose a profile");
    const historyLength = await page.evaluate(() => window.history.length);
    await page.evaluate(() => (window.location.hash = "#/no-such-page"));
    await page.waitForFunction(() => window.location.hash === "#/workspace");
    expect(await page.evaluate(() => window.history.length)).toBe(historyLength + 1);

    await ui.goTo("Diagnostics");
    expect(await ui.route()).toBe("/advanced");
    // The navigation marks its current page once the lazily loaded page has rendered.
    const currentPage = page.locator('[aria-current="page"]', { hasText: "Diagnostics" });
    await currentPage.waitFor();
    expect(await currentPage.count()).toBe(1);
  });
});

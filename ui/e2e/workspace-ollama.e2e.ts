import { afterEach, describe, expect, it } from "vitest";
import type { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";
import { openWorkspaceWithProfile, WorkspaceUi } from "./workspace-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

describe.skipIf(usesStandInBackend())("the Workspace page without Ollama", () => {
  it("says where to open Ollama, offers no sending, and comes back with Refresh once Ollama runs", async () => {
    session = await openWorkspaceWithProfile("ana", { ollama: "later" });
    const ui = new WorkspaceUi(session.page);
    const page = session.page;
    const warning = page.locator(".vude-warning-banner");
    await warning.waitFor({ timeout: 60_000 });
    expect(await warning.innerText()).toMatch(
      /^Ollama is not running\. Open Ollama on this machine at http:\/\/127\.0\.0\.1:\d+, then refresh Kavri\./,
    );
    const getOllama = page.getByRole("link", { name: "Get Ollama" });
    expect(await getOllama.getAttribute("target")).toBe("_blank");
    expect(await getOllama.getAttribute("rel")).toContain("noreferrer");
    await ui.prompt().fill("[[answer:Sent once Ollama runs.]] hello");
    await ui.prompt().press("Enter");
    expect(await page.getByRole("button", { name: "Send", exact: true }).isDisabled()).toBe(true);
    expect(await ui.messages("user").count()).toBe(0);

    await session.startOllama();
    await page.getByRole("button", { name: "Refresh" }).click();
    await warning.waitFor({ state: "detached", timeout: 60_000 });
    await ui.chooseModel("qwen3:8b", "0.5");
    await ui.prompt().press("Enter");
    await ui.waitForSavedAnswer("Sent once Ollama runs.");
    expect(session.pageErrors).toEqual([]);
  });
});

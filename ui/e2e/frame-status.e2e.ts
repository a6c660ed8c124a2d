import { afterEach, describe, it } from "vitest";
import { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

function storedChoice(state: Record<string, unknown>) {
  return { state, version: 11 };
}

// These journeys need the real backend: the stand-in keeps no profiles.
describe.skipIf(usesStandInBackend())("the status pill with a profile", () => {
  it("asks for a model, then reads Ready once one is chosen", async () => {
    session = await KavriSession.open({ storedState: storedChoice({ currentUserId: "ada" }) });
    await session.createProfile("ada");
    const { ui, page } = session;
    await page.reload();
    await ui.waitForStatus("Choose a model");

    await session.seedStoredState(storedChoice({ currentUserId: "ada", draftThreadModel: "qwen3:8b" }));
    await page.goto(`${session.site.origin}/index.html`);
    await ui.waitForStatus("Ready");
  });
});

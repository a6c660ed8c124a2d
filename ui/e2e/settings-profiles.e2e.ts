import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import { databaseBytes, queryRows } from "./support/database-file";
import type { KavriSession } from "./support/kavri-session";
import { usesStandInBackend } from "./support/paths";
import { saveScreen } from "./support/screens";
import { waitUntil } from "./support/wait-until";
import { openSettings, SettingsUi } from "./settings-ui";

let session: KavriSession | null = null;

afterEach(async () => {
  await session?.close();
  session = null;
});

// Distinctive enough that finding it anywhere can only mean it was kept.
const password = "Quokka-7f3c-Passphrase-19!";
const chatPrompt = "[[answer:Noted.]] the vault chat mentions a saffron lighthouse";
const memoryText = "The vault profile keeps a cobalt notebook";
// One password check may take long on a loaded machine; five in a row must not add up to a lock-out.
const oneCheckBoundMs = 15_000;

async function statusOf(kavri: KavriSession, path: string): Promise<number> {
  try {
    await kavri.backendRequest(path);
    return 200;
  } catch (error) {
    return Number(/answered (\d+)/.exec(String(error))?.[1] ?? 0);
  }
}

function profileIds(kavri: KavriSession): string[] {
  return queryRows<{ user_id: string }>(
    kavri.backend!.dataDirectory,
    "SELECT user_id FROM profiles ORDER BY user_id",
  ).map((row) => row.user_id);
}

// These journeys need the real backend: the stand-in keeps no profiles.
describe.skipIf(usesStandInBackend())("profiles on the settings page", () => {
  it("creates a password profile, locks and unlocks it after wrong tries, deletes another, and keeps the password nowhere", async () => {
    session = await openSettings();
    const { page } = session;
    const ui = new SettingsUi(page);
    const consoleLines: string[] = [];
    const requestAddresses: string[] = [];
    page.on("console", (message) => consoleLines.push(message.text()));
    page.on("request", (request) => requestAddresses.push(request.url()));
    await ui.openSection("Profiles");
    await ui.waitForText("No profiles yet");

    const create = ui.row("Create profile");
    const nameField = create.getByRole("textbox", { name: "New profile name" });
    await nameField.fill("guest");
    await create.getByRole("button", { name: "Create profile" }).click();
    await ui.profileCard("guest").getByText("Current", { exact: true }).waitFor();
    expect(await ui.profileCard("guest").innerText()).toContain("Passwordless");

    await nameField.fill("vault");
    await create.getByRole("button", { name: "Password", exact: true }).click();
    const createButton = create.getByRole("button", { name: "Create profile" });
    expect(await createButton.isDisabled()).toBe(true);
    await create.getByLabel("Profile password").fill(`  ${password} `);
    await createButton.click();
    const vault = ui.profileCard("vault");
    await vault.getByText("Current", { exact: true }).waitFor();
    await ui.waitForStoredCurrentUserId("vault");
    expect(await vault.innerText()).toContain("Password protected");
    expect(await nameField.inputValue()).toBe("");
    expect(await create.getByLabel("Profile password").count()).toBe(0);
    expect(await ui.profileCard("guest").getByRole("button", { name: "Use profile" }).isEnabled()).toBe(true);
    expect(await vault.getByRole("button", { name: "In use" }).isDisabled()).toBe(true);
    expect(await vault.getByRole("button", { name: "Delete profile vault" }).count()).toBe(0);

    // Give the profile a chat and a memory the page has read, so locking has something to hide.
    await session.backendRequest("/vude", {
      method: "POST",
      body: { prompt: chatPrompt, user_id: "vault", thread_id: "main", vude_model: "qwen3:8b", temperature: null },
    });
    await waitUntil(
      "the vault chat to be answered",
      async () => {
        const history = await session!.backendRequest<{ content?: string }[]>("/threads/main/history?user_id=vault");
        return history.some((message) => message.content?.includes("Noted.")) ? true : undefined;
      },
      60_000,
    );
    await ui.openSection("Data");
    await ui.row("Remember").getByRole("textbox", { name: "Memory text" }).fill(memoryText);
    await ui.row("Remember").getByRole("button", { name: "Remember" }).click();
    await ui.waitForText(memoryText);
    await page.goto(`${session.site.origin}/index.html#/workspace`);
    await ui.waitForText(/saffron lighthouse/);
    await page.goto(`${session.site.origin}/index.html#/settings`);
    await ui.openSection("Profiles");

    await vault.getByRole("button", { name: "Lock", exact: true }).click();
    await vault.getByText("Password protected — Locked").waitFor();
    await ui.waitForStoredCurrentUserId("");
    expect(await vault.getByText("Current", { exact: true }).count()).toBe(0);
    for (const path of [
      "/threads?user_id=vault",
      "/threads/main/history?user_id=vault",
      "/memories?user_id=vault&limit=50",
      "/search?user_id=vault&q=saffron&limit=8",
    ]) {
      expect({ path, status: await statusOf(session, path) }).toEqual({ path, status: 423 });
    }
    const cacheAfterLock = await ui.serialisedQueryCache();
    expect(cacheAfterLock).not.toContain("saffron");
    expect(cacheAfterLock).not.toContain(memoryText);
    await ui.openSection("Data");
    await ui.waitForText("No profile selected");
    await ui.openSection("Profiles");

    await vault.getByRole("button", { name: "Unlock", exact: true }).click();
    const passwordField = vault.getByLabel("Profile password");
    expect(await passwordField.evaluate((field) => field === document.activeElement)).toBe(true);
    // Four, since a fifth wrong password starts a wait before the next try.
    for (let attempt = 1; attempt <= 4; attempt += 1) {
      await passwordField.fill(`wrong-guess-${attempt}`);
      const answered = page.waitForResponse((response) => response.url().endsWith("/users/vault/unlock"));
      const sentAt = Date.now();
      await passwordField.press("Enter");
      expect((await answered).status()).toBe(401);
      expect(Date.now() - sentAt).toBeLessThan(oneCheckBoundMs);
      await vault.getByRole("alert").filter({ hasText: "Wrong password for profile 'vault'." }).waitFor();
      // A refused password is not left in the field for the next try.
      expect(await passwordField.inputValue()).toBe("");
    }
    expect(await vault.innerText()).toContain("Password protected — Locked");
    expect(await ui.storedCurrentUserId()).toBe("");
    await saveScreen(ui.page, "settings-profiles-wrong-password");

    await passwordField.fill(` ${password}  `);
    await vault.getByRole("button", { name: "Unlock and use" }).click();
    await vault.getByText("Current", { exact: true }).waitFor();
    await ui.waitForStoredCurrentUserId("vault");
    expect(await vault.getByLabel("Profile password").count()).toBe(0);
    expect(await vault.innerText()).not.toContain("Locked");

    // A delete that fails keeps everything: the dialog stays busy until cancelled.
    const guestDelete = "**/users/guest?confirmation_user_id=guest";
    await page.route(guestDelete, (route) =>
      route.fulfill({ status: 500, contentType: "application/json", body: '{"detail":"The disk is full."}' }),
    );
    await ui.profileCard("guest").getByRole("button", { name: "Delete profile guest" }).click();
    const dialog = ui.dialog();
    expect(await dialog.innerText()).toContain(
      "This permanently deletes guest and clears their chats, saved runs, and persistent memory.",
    );
    await saveScreen(ui.page, "settings-profiles-delete-dialog");
    await dialog.getByRole("button", { name: "Delete guest" }).click();
    expect(await dialog.getByRole("button", { name: "Applying..." }).isDisabled()).toBe(true);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await ui.waitForGone(dialog);
    expect(await ui.profileNames()).toEqual(["guest", "vault"]);
    expect(profileIds(session)).toEqual(["guest", "vault"]);
    await page.unroute(guestDelete);

    await ui.profileCard("guest").getByRole("button", { name: "Delete profile guest" }).click();
    await dialog.getByRole("button", { name: "Delete guest" }).click();
    await ui.waitForGone(dialog);
    expect(await ui.profileNames()).toEqual(["vault"]);
    expect(profileIds(session)).toEqual(["vault"]);
    expect(await ui.storedCurrentUserId()).toBe("vault");
    await saveScreen(ui.page, "settings-profiles");

    // The password was typed three times; it must be in none of these places.
    const places: Record<string, string> = {
      "local storage": await ui.localStorageText(),
      "query cache": await ui.serialisedQueryCache(),
      address: page.url(),
      "request addresses": requestAddresses.join("\n"),
      "browser console": consoleLines.join("\n"),
      "page text and fields": await page.evaluate(
        () => document.body.innerText + [...document.querySelectorAll("input")].map((field) => field.value).join("\n"),
      ),
      "backend log": readFileSync(session.backend!.logPath, "utf8"),
      "database files": databaseBytes(session.backend!.dataDirectory).toString("latin1"),
    };
    expect(places["backend log"].length).toBeGreaterThan(0);
    for (const [place, text] of Object.entries(places)) {
      expect({ place, holdsPassword: text.includes(password) }).toEqual({ place, holdsPassword: false });
    }
    expect(session.pageErrors).toEqual([]);
  });
});

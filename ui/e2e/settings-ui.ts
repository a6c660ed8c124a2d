// What a user sees and does on the settings page, for the settings journeys,
// and where a journey looks for traces the interface must not leave.

import type { Locator, Page } from "playwright-core";
import { exactText } from "./support/exact-text";
import { KavriSession, type KavriSessionOptions } from "./support/kavri-session";
import { storedUiFields, storedUiState } from "./support/stored-ui-state";
import { waitUntil } from "./support/wait-until";

const deadlineMs = 60_000;

/** Opens a session on the settings page; `profiles` are created first (name → password or null). */
export async function openSettings(
  options: KavriSessionOptions & { profiles?: Record<string, string | null>; state?: Record<string, unknown> } = {},
): Promise<KavriSession> {
  const session = await KavriSession.open(options);
  try {
    for (const [userId, password] of Object.entries(options.profiles ?? {})) {
      await session.createProfile(userId, password);
    }
    // A fresh load straight onto the page, so no earlier redirect can race the address.
    await session.seedStoredState(storedUiState(options.state));
    await session.page.goto(`${session.site.origin}/index.html#/settings`);
    await session.page.getByRole("navigation", { name: "Settings sections" }).waitFor({ timeout: deadlineMs });
    return session;
  } catch (error) {
    await session.close();
    throw error;
  }
}

/** The settings page's title, which names the section shown. */
export function settingsSectionTitle(page: Page, label: string): Locator {
  return page.locator("#kavri-settings-title", { hasText: exactText(label) });
}

export class SettingsUi {
  constructor(readonly page: Page) {}

  async openSection(label: string): Promise<void> {
    await this.page
      .getByRole("navigation", { name: "Settings sections" })
      .getByRole("button", { name: label, exact: true })
      .click({ timeout: deadlineMs });
    await settingsSectionTitle(this.page, label).waitFor({ timeout: deadlineMs });
  }

  /** The settings row whose bold label is exactly `label`. */
  row(label: string): Locator {
    const heading = this.page.locator(".kavri-settings-row-label", { hasText: exactText(label) });
    return this.page.locator(".kavri-settings-row").filter({ has: heading });
  }

  /** Waits until the Backups row has its answer: the list, the line saying there is none, or why not. */
  async waitForBackups(): Promise<void> {
    await this.page
      .locator(".kavri-backup-list, .kavri-backups-empty, .kavri-backups .kavri-form-error")
      .first()
      .waitFor({ state: "visible", timeout: deadlineMs });
  }

  profileCard(userId: string): Locator {
    const heading = this.page.locator("h3", { hasText: exactText(userId) });
    return this.page.locator(".kavri-profile-card").filter({ has: heading });
  }

  async profileNames(): Promise<string[]> {
    return this.page.locator(".kavri-profile-card h3").allInnerTexts();
  }

  memoryTexts(): Promise<string[]> {
    return this.page.locator(".kavri-memory-card p").allInnerTexts();
  }

  dialog(): Locator {
    return this.page.getByRole("dialog");
  }

  async waitForText(text: string | RegExp, scope: Locator | Page = this.page): Promise<void> {
    await scope.getByText(text).first().waitFor({ state: "visible", timeout: deadlineMs });
  }

  async waitForGone(locator: Locator): Promise<void> {
    await locator.waitFor({ state: "detached", timeout: deadlineMs });
  }

  /** The current profile as the stored interface record holds it. */
  async storedCurrentUserId(): Promise<string> {
    return String((await storedUiFields(this.page)).currentUserId ?? "");
  }

  async waitForStoredCurrentUserId(userId: string): Promise<void> {
    await waitUntil(
      `the stored current profile to be ${JSON.stringify(userId)}`,
      async () => ((await this.storedCurrentUserId()) === userId ? true : undefined),
      deadlineMs,
    );
  }

  /** Every entry of the page origin's local storage, as one text. */
  localStorageText(): Promise<string> {
    return this.page.evaluate(() => JSON.stringify(Object.entries(window.localStorage)));
  }

  /**
   * The page's query cache and mutation cache, serialised: every key, answer,
   * error and mutation input. The client is found through the rendered tree,
   * so the interface needs no test hook.
   */
  serialisedQueryCache(): Promise<string> {
    return this.page.evaluate(() => {
      type Fiber = { memoizedProps?: { client?: unknown }; child?: Fiber | null; sibling?: Fiber | null };
      type Client = {
        getQueryCache(): { getAll(): { queryKey: unknown; state: { data: unknown; error: unknown } }[] };
        getMutationCache(): { getAll(): { state: { variables: unknown; data: unknown; error: unknown } }[] };
      };
      const container = document.getElementById("root") as unknown as Record<string, Fiber> | null;
      const rootKey = container ? Object.keys(container).find((key) => key.startsWith("__reactContainer$")) : undefined;
      const pending: Fiber[] = rootKey && container ? [container[rootKey]] : [];
      let client: Client | undefined;
      while (pending.length > 0 && !client) {
        const fiber = pending.pop()!;
        const candidate = fiber.memoizedProps?.client as Client | undefined;
        if (candidate && typeof candidate.getQueryCache === "function") client = candidate;
        if (fiber.child) pending.push(fiber.child);
        if (fiber.sibling) pending.push(fiber.sibling);
      }
      if (!client) throw new Error("The page's query client was not found");
      const errorText = (error: unknown) => (error instanceof Error ? `${error.name}: ${error.message}` : error);
      return JSON.stringify({
        queries: client
          .getQueryCache()
          .getAll()
          .map((query) => ({
            key: query.queryKey,
            data: query.state.data,
            error: errorText(query.state.error),
          })),
        mutations: client
          .getMutationCache()
          .getAll()
          .map((mutation) => ({
            variables: mutation.state.variables,
            data: mutation.state.data,
            error: errorText(mutation.state.error),
          })),
      });
    });
  }
}

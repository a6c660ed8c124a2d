import type { Locator, Page } from "playwright-core";

const defaultDeadlineMs = 30_000;

/** What a user sees and does in the app frame, named the way a user would say it. */
export class KavriUi {
  constructor(readonly page: Page) {}

  statusPill(): Locator {
    return this.page.locator(".kavri-nav").getByRole("status");
  }

  /** The pill's label; the collapsed sidebar shows only the dot and keeps the label for assistive technology. */
  async statusText(): Promise<string> {
    const pill = this.statusPill();
    const text = (await pill.innerText()).trim();
    return text || ((await pill.getAttribute("aria-label")) ?? "");
  }

  /** Waits until the sidebar's status pill reads exactly `label`. */
  async waitForStatus(label: string, deadlineMs = defaultDeadlineMs): Promise<void> {
    try {
      await this.page.waitForFunction(
        (expected) => {
          const pill = document.querySelector(".kavri-nav [role=status]");
          if (!pill) return false;
          const text = (pill.textContent ?? "").trim() || pill.getAttribute("aria-label");
          return text === expected;
        },
        label,
        { timeout: deadlineMs },
      );
    } catch {
      const shown = await this.statusText().catch(() => "(no status pill)");
      throw new Error(`The status pill never read "${label}" within ${deadlineMs} ms; it reads "${shown}"`);
    }
  }

  button(name: string): Locator {
    return this.page.getByRole("button", { name, exact: true });
  }

  async click(name: string): Promise<void> {
    await this.button(name).click({ timeout: defaultDeadlineMs });
  }

  navigationLink(label: string): Locator {
    return this.page.locator(".kavri-nav").getByRole("link", { name: label, exact: true });
  }

  async goTo(label: string): Promise<void> {
    await this.navigationLink(label).click({ timeout: defaultDeadlineMs });
  }

  /** The address fragment's path, e.g. "/workspace". */
  async route(): Promise<string> {
    return this.page.evaluate(() => window.location.hash.replace(/^#/, ""));
  }

  async rootAttribute(name: string): Promise<string | null> {
    return this.page.evaluate((attribute) => document.documentElement.getAttribute(attribute), name);
  }

  async colourToken(name: string): Promise<string> {
    return this.page.evaluate(
      (token) => getComputedStyle(document.documentElement).getPropertyValue(token).trim(),
      name,
    );
  }

  async pageBackground(): Promise<string> {
    return this.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  }

  async waitForTheme(theme: string, deadlineMs = defaultDeadlineMs): Promise<void> {
    await this.page.waitForFunction(
      (expected) => document.documentElement.getAttribute("data-theme") === expected,
      theme,
      { timeout: deadlineMs },
    );
  }

  async screenshot(path: string): Promise<void> {
    await this.page.screenshot({ path });
  }
}

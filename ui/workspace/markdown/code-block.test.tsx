import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { CodeBlockActionsContext } from "./code-block-actions";
import MarkdownRenderer from "./markdown-renderer";

// A highlighter that never arrives: what a reload shows while its module is still on the way.
vi.mock("react-syntax-highlighter", () => new Promise(() => undefined));

afterEach(cleanup);

const loadingDeadlineMs = 60_000;

describe("a code block before the highlighter has loaded", () => {
  it(
    "shows its language, its header actions and its code at once",
    async () => {
      const runAction = (code: string, language: string) => (
        <button type="button">
          Run {language} {code.length}
        </button>
      );
      const { container } = render(
        <CodeBlockActionsContext.Provider value={runAction}>
          <MarkdownRenderer content={"```PY\nprint(1)\n```"} />
        </CodeBlockActionsContext.Provider>,
      );
      expect(await screen.findByRole("button", { name: "Copy" }, { timeout: loadingDeadlineMs })).toBeTruthy();
      expect(container.querySelector(".vude-code-label")?.textContent).toBe("Python");
      expect(screen.getByRole("button", { name: "Run py 8" })).toBeTruthy();
      expect(container.querySelector(".vude-code-plain")?.textContent).toBe("print(1)");
      expect(container.querySelector(".code-block-code")).toBeNull();
    },
    loadingDeadlineMs,
  );
});

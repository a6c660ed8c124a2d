import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { preloadLazyParts } from "../../test-support/lazy-parts";
import { MessageContent } from "./message-content";

// The renderer and the highlighter load as separate modules on first use.
preloadLazyParts("markdownRenderer", "highlightedCode");

afterEach(cleanup);

describe("message content", () => {
  it("shows streaming text plainly even when it holds Markdown", () => {
    const { container } = render(<MessageContent content={"# Title\n`code`"} streaming />);
    expect(container.querySelector(".vude-plain-text")?.textContent).toBe("# Title\n`code`");
    expect(container.querySelector("h1")).toBeNull();
  });

  it("renders saved Markdown with literal HTML and safe links", async () => {
    const content = "# Title\n\n<b>bold</b> and [bad](javascript:alert(1)) and [good](https://example.org)";
    const { container } = render(<MessageContent content={content} streaming={false} />);
    expect(await screen.findByRole("heading", { name: "Title" })).toBeTruthy();
    expect(container.querySelector("b")).toBeNull();
    expect(container.textContent).toContain("<b>bold</b>");
    const links = container.querySelectorAll("a");
    expect(links[0].getAttribute("href")).toBeNull();
    expect(links[1].getAttribute("href")).toBe("https://example.org");
    expect(links[1].getAttribute("target")).toBe("_blank");
  });

  it("gives a named block a header with Copy and keeps an unnamed block inline", async () => {
    const content = "```PY\nprint(1)\n```\n\n```\nplain\n```";
    const { container } = render(<MessageContent content={content} streaming={false} />);
    expect(await screen.findByText("Python")).toBeTruthy();
    expect(await screen.findByRole("button", { name: "Copy" })).toBeTruthy();
    // The colours follow the header once the highlighter has drawn.
    await waitFor(() => expect(container.querySelector(".code-block-code span.token")).not.toBeNull());
    expect(container.querySelector(".code-block-code")?.textContent).toBe("print(1)");
    expect(container.querySelector(".inline-code")?.textContent).toBe("plain\n");
    expect(container.querySelector("pre")).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { applyTheme } from "./apply-theme";

describe("applying a theme", () => {
  it.each([
    ["crt-green", true, "on"],
    ["crt-amber", true, "on"],
    ["crt-amber", false, null],
    ["synthwave", true, null],
    ["nasa", true, null],
    ["no-such-theme", true, null],
  ])("%s with scanlines %s", (theme, scanlines, expected) => {
    const root = document.createElement("html");
    root.setAttribute("data-scanlines", "on");
    applyTheme(root, theme, scanlines);
    expect(root.getAttribute("data-theme")).toBe(theme);
    expect(root.getAttribute("data-scanlines")).toBe(expected);
  });

  it("names the document", () => {
    document.title = "something else";
    applyTheme(document.documentElement, "light", true);
    expect(document.title).toBe("Kavri Vude");
  });
});

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";

// The page head's inline script, run the way the page runs it: before any module.
const pageText = readFileSync(resolve(__dirname, "../../index.html"), "utf8");
const inlineScript = /<script>([\s\S]*?)<\/script>/.exec(pageText)?.[1] ?? "";

function runBootstrap(): string | null {
  document.documentElement.setAttribute("data-theme", "dark");
  new Function(inlineScript)();
  return document.documentElement.getAttribute("data-theme");
}

afterEach(() => {
  window.localStorage.clear();
  vi.restoreAllMocks();
});

describe("the theme bootstrap in the page head", () => {
  it("starts with the dark theme in the markup", () => {
    expect(pageText).toContain('<html lang="en" data-theme="dark">');
    expect(inlineScript).not.toBe("");
  });

  it.each([
    ["nothing stored", null, "dark"],
    ["a stored light theme", JSON.stringify({ state: { theme: "light" }, version: 11 }), "light"],
    ["a bare state holding light", JSON.stringify({ theme: "light" }), "light"],
    ["a null state member", JSON.stringify({ state: null, theme: "light" }), "light"],
    ["another theme", JSON.stringify({ state: { theme: "nasa" }, version: 11 }), "dark"],
    ["text that is not JSON", "{light", "dark"],
    ["JSON null", "null", "dark"],
  ])("with %s starts %s", (_name, stored, expected) => {
    if (stored !== null) window.localStorage.setItem("kavri-ui-state", stored);
    expect(runBootstrap()).toBe(expected);
  });

  it("starts dark when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(runBootstrap()).toBe("dark");
  });

  it("keeps the shell's per-response nonce placeholder on the inline style", () => {
    expect(pageText).toContain('<style nonce="__KAVRI_STYLE_NONCE__">');
  });
});

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSearchPaletteState } from "../frame/search/search-palette-state";
import { useUiStateStore } from "../frame/store/ui-state-store";
import { preloadLazyParts } from "../test-support/lazy-parts";
import { AppFrame } from "./app-frame";

const pending = () => new Promise<never>(() => {});
vi.mock("../api/status", async (importOriginal) => {
  const original = await importOriginal<typeof import("../api/status")>();
  return { ...original, statusQuery: () => ({ queryKey: original.statusKeys.all, queryFn: pending }) };
});
vi.mock("../api/models", async (importOriginal) => {
  const original = await importOriginal<typeof import("../api/models")>();
  return { ...original, modelsQuery: () => ({ queryKey: original.modelKeys.all, queryFn: pending }) };
});
vi.mock("../api/profiles", async (importOriginal) => {
  const original = await importOriginal<typeof import("../api/profiles")>();
  return { ...original, profilesQuery: () => ({ queryKey: original.profileKeys.all, queryFn: pending }) };
});
vi.mock("../workspace/run/run-follower-host", () => ({ RunFollowerHost: () => null }));

// Ctrl+K opens the palette, whose content would otherwise still be loading when the file ends.
preloadLazyParts("searchPaletteDialog", "firstRunWizard");

function renderFrameAt(path: string, page = <p>page</p>) {
  const router = createMemoryRouter([{ path: "/", element: <AppFrame />, children: [{ path: "*", element: page }] }], {
    initialEntries: [path],
  });
  const { container } = render(
    <QueryClientProvider client={new QueryClient()}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return container.querySelector<HTMLElement>(".kavri-frame")!;
}

function pressCtrlK(): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key: "k", ctrlKey: true, cancelable: true, bubbles: true });
  window.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  useUiStateStore.setState({ navCollapsed: false, navWidth: 200, currentUserId: "" });
});

afterEach(() => {
  cleanup();
  useSearchPaletteState.getState().closePalette();
});

describe("the app frame", () => {
  it.each([
    [123.6, "200px"],
    [333.4, "333px"],
    [999, "420px"],
    [Number.NaN, "200px"],
  ])("draws a stored sidebar width of %s as %s", (navWidth, expected) => {
    useUiStateStore.setState({ navWidth });
    const frame = renderFrameAt("/workspace");
    expect(frame.style.getPropertyValue("--kavri-nav-width")).toBe(expected);
    expect(screen.getByText("Local AI workspace")).toBeTruthy();
  });

  it("collapses to the logo and icons without a width", () => {
    useUiStateStore.setState({ navCollapsed: true, navWidth: 300 });
    const frame = renderFrameAt("/workspace");
    expect(frame.style.getPropertyValue("--kavri-nav-width")).toBe("");
    expect(frame.dataset.collapsed).toBe("true");
    expect(screen.getByRole("img", { name: "Kavri Vude" })).toBeTruthy();
    expect(screen.queryByText("Local AI workspace")).toBeNull();
    expect(screen.getByRole("link", { name: "Diagnostics" }).getAttribute("href")).toBe("/advanced");
  });

  it.each([
    ["the Workspace page with a profile", "/workspace", "ada", true],
    ["the Workspace page without a profile", "/workspace", "", false],
    ["the Settings page", "/settings", "ada", false],
  ])("Ctrl+K on %s opens the palette: %s", (_name, path, currentUserId, opens) => {
    useUiStateStore.setState({ currentUserId });
    renderFrameAt(path);
    expect(pressCtrlK().defaultPrevented).toBe(opens);
    expect(useSearchPaletteState.getState().open).toBe(opens);
  });

  it("opens with skip links to the prompt and to the page, before the sidebar", () => {
    renderFrameAt("/workspace", <textarea id="kavri-prompt" aria-label="Prompt" />);
    const skipLinks = screen.getAllByRole("button", { name: /^Skip to / });
    expect(skipLinks.map((link) => link.textContent)).toEqual(["Skip to prompt", "Skip to main content"]);
    const firstFocusable = document.querySelector<HTMLElement>(".kavri-frame button, .kavri-frame a");
    expect(firstFocusable).toBe(skipLinks[0]);

    fireEvent.click(skipLinks[0]);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Prompt" }));
    fireEvent.click(skipLinks[1]);
    expect(document.activeElement).toBe(screen.getByRole("main"));
  });

  it("offers only the skip link to the page away from the Workspace", () => {
    renderFrameAt("/settings");
    expect(screen.getAllByRole("button", { name: /^Skip to / }).map((link) => link.textContent)).toEqual([
      "Skip to main content",
    ]);
  });
});

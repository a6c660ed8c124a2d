import { cleanup, render, screen } from "@testing-library/react";
import { MemoryRouter, Outlet } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadLazyParts, type LazyPartName } from "../test-support/lazy-parts";
import { RoutedPages } from "./routed-pages";

vi.mock("./app-frame", () => ({ AppFrame: () => <Outlet /> }));
vi.mock("../workspace/workspace-page", () => ({ WorkspacePage: () => <p>Workspace page</p> }));
vi.mock("../settings/settings-page", () => ({ SettingsPage: () => <p>Settings page</p> }));
vi.mock("../discovery/discovery-page", () => ({ DiscoveryPage: () => <p>Discovery page</p> }));
vi.mock("../diagnostics/diagnostics-page", () => ({ DiagnosticsPage: () => <p>Diagnostics page</p> }));
vi.mock("../runner/runner-page", () => ({ RunnerPage: () => <p>Runner page</p> }));

function renderAt(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <RoutedPages />
    </MemoryRouter>,
  );
}

afterEach(cleanup);

describe("the route table", () => {
  it.each<[string, string, LazyPartName]>([
    ["/settings", "Settings page", "settingsPage"],
    ["/discovery", "Discovery page", "discoveryPage"],
    ["/advanced", "Diagnostics page", "diagnosticsPage"],
    ["/runner/some-token", "Runner page", "runnerPage"],
  ])("loads %s on its first visit, quietly waiting meanwhile", async (path, page, part) => {
    renderAt(path);
    expect(screen.getByRole("status").textContent).toBe("Loading…");
    await loadLazyParts(part);
    expect(await screen.findByText(page)).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each(["/", "/nowhere"])("sends %s to the Workspace, which is drawn at once", (path) => {
    renderAt(path);
    expect(screen.getByText("Workspace page")).toBeTruthy();
  });
});

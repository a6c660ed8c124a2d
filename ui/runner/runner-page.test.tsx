import { cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { createMemoryRouter, RouterProvider } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, installFakeShell, jsonResponse, runtimeRecord } from "../api/fake-backend";
import { leaveRunnerPayload } from "./runner-handoff";
import { RunnerPage } from "./runner-page";

function openRunnerAt(path: string) {
  const router = createMemoryRouter([{ path: "/runner/:token?", element: <RunnerPage /> }], { initialEntries: [path] });
  render(
    <StrictMode>
      <RouterProvider router={router} />
    </StrictMode>,
  );
}

let commands: string[] = [];

beforeEach(() => {
  commands = [];
  installFakeShell({}).mockImplementation((name: string) => {
    commands.push(name);
    return name === "backend_runtime" ? Promise.resolve(runtimeRecord(4100)) : Promise.resolve(null);
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KAVRI_BRIDGE__;
  window.localStorage.clear();
});

describe("the runner page", () => {
  it("renders HTML in the sandboxed frame, asking the backend nothing", async () => {
    const sent = installFakeFetch(() => jsonResponse({}));
    leaveRunnerPayload("0011223344556677", { language: "html", code: "<p>Hello</p>" });
    openRunnerAt("/runner/0011223344556677");
    const frame = await screen.findByTitle("Kavri runner preview");
    expect(frame.getAttribute("sandbox")).toBe(
      "allow-scripts allow-forms allow-modals allow-popups allow-pointer-lock",
    );
    const [page, document] = (frame.getAttribute("src") ?? "").split("#");
    expect(page).toBe("runner-preview.html");
    expect(decodeURIComponent(document)).toContain("<p>Hello</p>");
    expect(screen.getByRole("status").textContent).toBe("Ready");
    expect(screen.getByText("Client sandbox")).toBeTruthy();
    expect(screen.getByText("HTML")).toBeTruthy();
    expect(sent).toEqual([]);
    expect(commands).toContain("window_set_title");
    expect(commands).toContain("window_intercept_close");
  });

  it("shows the Docker panel with the backend's reason", async () => {
    installFakeFetch(() => jsonResponse({ available: false, reason: "The Docker engine is not answering." }));
    leaveRunnerPayload("aa", { language: "python", code: "print(1)" });
    openRunnerAt("/runner/aa");
    await screen.findByRole("heading", { name: "Docker Desktop isn't running" });
    expect(screen.getByText("The Docker engine is not answering.")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Docker down");
    expect(screen.getByText("Awaiting Docker")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Retry" })).toBeTruthy();
  });

  it.each([
    ["/runner", "Runner token missing from URL."],
    ["/runner/ffff", "This run window lost its payload. Close and try again."],
  ])("at %s shows only %s", async (path, message) => {
    installFakeFetch(() => jsonResponse({}));
    openRunnerAt(path);
    await screen.findByText(message);
    expect(screen.queryByRole("status")).toBeNull();
  });
});

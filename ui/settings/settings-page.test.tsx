import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, MemoryRouter, Outlet, RouterProvider, useNavigate } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../api/fake-backend";
import { openProfileSettings } from "../frame/profiles/profile-settings-route";
import { SettingsPage } from "./settings-page";

// No backend answers: every section shows its fallbacks.
const pending = () => new Promise<never>(() => {});
vi.mock("../api/status", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api/status")>()),
  statusQuery: () => ({ queryKey: ["status"], queryFn: pending }),
}));
vi.mock("../api/runner", () => ({
  runnerStatusQuery: () => ({ queryKey: ["runner-status"], queryFn: pending }),
}));

afterEach(() => {
  cleanup();
  delete window.__KAVRI_BRIDGE__;
});

function renderPage() {
  const user = userEvent.setup();
  const view = render(
    <QueryClientProvider client={new QueryClient()}>
      <MemoryRouter>
        <SettingsPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return { user, view };
}

/** A frame around the pages with a way to profile management that stays on screen, as the sidebar's does. */
function ManageProfilesButton() {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => openProfileSettings(navigate)}>
      Manage profiles
    </button>
  );
}

function renderRoutedPages() {
  const router = createMemoryRouter(
    [
      {
        path: "/",
        element: (
          <>
            <Outlet />
            <ManageProfilesButton />
          </>
        ),
        children: [
          { path: "workspace", element: <p>workspace</p> },
          { path: "settings", element: <SettingsPage /> },
        ],
      },
    ],
    { initialEntries: ["/workspace"] },
  );
  render(
    <QueryClientProvider client={new QueryClient()}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return { user: userEvent.setup(), router };
}

const title = () => screen.getByRole("heading", { level: 1 }).textContent;
const rowText = (label: string) =>
  screen.getByText(label, { selector: "strong" }).closest(".kavri-settings-row")!.textContent;

describe("the settings page", () => {
  it("opens on General every time, whichever section was open before", async () => {
    const { user, view } = renderPage();
    expect(title()).toBe("General");
    expect([...document.querySelectorAll(".kavri-settings-row-label")].map((label) => label.textContent)).toEqual([
      "Theme",
      "Cross-chat memory",
      "Auto compact long chats",
    ]);
    await user.click(screen.getByRole("button", { name: "About" }));
    expect(title()).toBe("About");
    view.unmount();
    renderPage();
    expect(title()).toBe("General");
  });

  it("opens on Profiles when a way in about profiles asks for it, also while another section is open", async () => {
    const { user, router } = renderRoutedPages();
    await user.click(screen.getByRole("button", { name: "Manage profiles" }));
    expect(title()).toBe("Profiles");
    expect(screen.getByText("No profiles yet")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "About" }));
    expect(title()).toBe("About");
    await user.click(screen.getByRole("button", { name: "Manage profiles" }));
    expect(title()).toBe("Profiles");

    // The page link alone still opens it on General.
    await act(() => router.navigate("/workspace"));
    await screen.findByText("workspace");
    await act(() => router.navigate("/settings"));
    expect(await screen.findByRole("heading", { level: 1, name: "General" })).toBeTruthy();
  });

  it("shows the fallbacks before the first status record", async () => {
    const { user } = renderPage();
    await user.click(screen.getByRole("button", { name: "Connections" }));
    expect(rowText("Ollama")).toContain("127.0.0.1:11434");
    expect(rowText("Ollama")).toContain("Not running");
    expect(rowText("Runtime mode")).toContain("unknown");
    expect(rowText("Backend")).toContain("Booting");
    expect(rowText("Backend")).toContain("Local C++ sidecar process (kavri-backend) managed by the desktop shell.");
    expect(rowText("Code runner")).toContain("Checking which sandbox can run code.");
    await user.click(screen.getByRole("button", { name: "Models" }));
    expect(rowText("Initial temperature")).toContain("Model setting");
    expect(rowText("Embed model")).toContain("Not configured");
    await user.click(screen.getByRole("button", { name: "Data" }));
    expect(rowText("Local protection")).toContain("Unprotected");
    await user.click(screen.getByRole("button", { name: "About" }));
    expect(screen.getByRole("heading", { level: 2, name: "Kavri Vude" })).toBeTruthy();
    expect(rowText("Updates")).toContain("New versions ship as a Debian package (kavri-vude), installed with apt.");
  });

  it("shows the version the shell reports once, keeping 1.0.8 until then and when it fails", async () => {
    let answer!: (version: string) => void;
    const invoke = installFakeShell({ app_version: () => new Promise((resolve) => (answer = resolve)) });
    const { user } = renderPage();
    await user.click(screen.getByRole("button", { name: "About" }));
    expect(screen.getByText("v1.0.8")).toBeTruthy();
    answer(" 3.1.0 ");
    expect(await screen.findByText("v3.1.0")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "General" }));
    await user.click(screen.getByRole("button", { name: "About" }));
    expect(invoke.mock.calls.filter(([name]) => name === "app_version")).toHaveLength(1);

    cleanup();
    installFakeShell({ app_version: () => Promise.reject("Unknown command") });
    const again = renderPage();
    await again.user.click(screen.getByRole("button", { name: "About" }));
    await Promise.resolve();
    expect(screen.getByText("v1.0.8")).toBeTruthy();
  });
});

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelCatalogue } from "../../api/models";
import type { ProfileRecord } from "../../api/profiles";
import { BackendRequestError } from "../../api/error-contract";
import { preloadLazyParts } from "../../test-support/lazy-parts";
import { useUiStateStore } from "../store/ui-state-store";
import { FirstRunWizardHost } from "./first-run-wizard-host";

const backend = vi.hoisted(() => ({
  profiles: [] as ProfileRecord[],
  catalogue: { models: [], ollama_online: false, has_local_models: false } as ModelCatalogue,
  createProfile: vi.fn<(name: string, password: string | null) => Promise<ProfileRecord>>(),
}));

vi.mock("../../api/status", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/status")>()),
  statusQuery: () => ({ queryKey: ["status"], queryFn: () => Promise.resolve({ security: {} }) }),
}));
vi.mock("../../api/models", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/models")>()),
  modelsQuery: () => ({ queryKey: ["models"], queryFn: () => Promise.resolve(backend.catalogue) }),
}));
vi.mock("../../api/profiles", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/profiles")>()),
  profilesQuery: () => ({ queryKey: ["users"], queryFn: () => Promise.resolve(backend.profiles) }),
  createProfile: backend.createProfile,
}));

preloadLazyParts("firstRunWizard");

function renderHost() {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <FirstRunWizardHost />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return queryClient;
}

async function profileListRead(queryClient: QueryClient) {
  await waitFor(() => expect(queryClient.getQueryState(["users"])?.status).toBe("success"));
}

const stepStates = () => [...document.querySelectorAll(".wizard-step")].map((step) => step.getAttribute("data-state"));
const nameField = () => screen.getByRole("textbox", { name: "Profile name" });

beforeEach(() => {
  backend.profiles = [];
  backend.catalogue = { models: [], ollama_online: false, has_local_models: false };
  backend.createProfile.mockReset();
  useUiStateStore.setState({ firstRunDismissed: false, currentUserId: "", currentThreadId: "main" });
});

afterEach(cleanup);

describe("the first-run wizard", () => {
  it("stays open after the profile is made so the next steps show, then Skip for now closes it for good", async () => {
    backend.createProfile.mockImplementation(async (name) => {
      backend.profiles = [{ user_id: name, protection: "none" }];
      return { user_id: name, protection: "none" };
    });
    renderHost();
    await screen.findByRole("dialog", { name: "Welcome to Kavri Vude" });
    expect(stepStates()).toEqual(["active", "pending", "pending"]);
    fireEvent.change(nameField(), { target: { value: "  zoe  " } });
    fireEvent.submit(nameField().closest("form")!);
    await screen.findByText('Profile "zoe" created.');
    expect(backend.createProfile).toHaveBeenCalledTimes(1);
    expect(backend.createProfile).toHaveBeenCalledWith("zoe", null);
    expect(stepStates()).toEqual(["done", "active", "pending"]);
    expect(useUiStateStore.getState()).toMatchObject({
      currentUserId: "zoe",
      currentThreadId: "main",
      firstRunDismissed: true,
    });
    // The list now holds the profile, and the wizard is still there.
    await waitFor(() => expect(screen.getByText("Not running")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Skip for now" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    [new BackendRequestError("Profile already exists.", 409), "Profile already exists."],
    [new BackendRequestError("", 500), "Could not create profile."],
  ])("shows a refused create's message under the form and keeps the name", async (failure, text) => {
    backend.createProfile.mockRejectedValue(failure);
    renderHost();
    await screen.findByRole("dialog", { name: "Welcome to Kavri Vude" });
    fireEvent.change(nameField(), { target: { value: "ana" } });
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect((nameField() as HTMLInputElement).value).toBe("ana");
    expect((screen.getByRole("button", { name: "Create" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("does not greet a user who has a profile or who skipped it", async () => {
    backend.profiles = [{ user_id: "ana", protection: "none" }];
    await profileListRead(renderHost());
    expect(screen.queryByRole("dialog")).toBeNull();
    cleanup();
    backend.profiles = [];
    useUiStateStore.setState({ firstRunDismissed: true });
    await profileListRead(renderHost());
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StatusRecord } from "../../api/status";
import { useUiStateStore } from "../store/ui-state-store";
import { FrameFooter } from "./frame-footer";

const backend = vi.hoisted(() => ({
  readStatus: vi.fn<() => Promise<StatusRecord>>(),
  restartBackend: vi.fn<() => Promise<StatusRecord>>(),
  listModels: vi.fn(),
  listProfiles: vi.fn(),
}));

vi.mock("../../api/status", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../api/status")>();
  return {
    ...original,
    statusQuery: () => ({ queryKey: original.statusKeys.all, queryFn: backend.readStatus }),
  };
});
vi.mock("../../api/readiness", () => ({ restartBackend: backend.restartBackend }));
vi.mock("../../api/models", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../api/models")>();
  return { ...original, modelsQuery: () => ({ queryKey: original.modelKeys.all, queryFn: backend.listModels }) };
});
vi.mock("../../api/profiles", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../api/profiles")>();
  return { ...original, profilesQuery: () => ({ queryKey: original.profileKeys.all, queryFn: backend.listProfiles }) };
});

const statusRecord = { security: {} } as StatusRecord;
const refused = () => Promise.reject(new Error("Failed to fetch"));

function renderFooter() {
  const queryClient = new QueryClient();
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <FrameFooter collapsed={false} />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return queryClient;
}

const pill = () => screen.getByRole("status").textContent;
const restartButton = () => screen.queryByRole("button", { name: "Restart backend" });

async function advance(milliseconds: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(milliseconds);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  useUiStateStore.setState({ backendStartupStartedAt: Date.now(), currentUserId: "", draftThreadModel: "" });
  backend.listModels.mockResolvedValue({ models: ["qwen3:8b"], ollama_online: false, has_local_models: true });
  backend.listProfiles.mockResolvedValue([{ user_id: "ada", protection: "password", locked: true }]);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.resetAllMocks();
});

describe("the footer's backend status", () => {
  it("reads starting through the grace period, then offline with a restart button", async () => {
    backend.readStatus.mockImplementation(refused);
    renderFooter();
    expect(pill()).toBe("Starting backend");
    await advance(14_000);
    expect(pill()).toBe("Starting backend");
    expect(restartButton()).toBeNull();
    await advance(1_100);
    expect(pill()).toBe("Backend offline");
    expect(restartButton()).not.toBeNull();
  });

  it("after a restart reads starting for the full grace period even when the restart fails", async () => {
    backend.readStatus.mockImplementation(refused);
    backend.restartBackend.mockRejectedValue("Packaged Kavri backend sidecar was not found.");
    renderFooter();
    await advance(16_000);
    expect(pill()).toBe("Backend offline");

    fireEvent.click(restartButton()!);
    const restartedAt = Date.now();
    await advance(0);
    expect(backend.restartBackend).toHaveBeenCalledOnce();
    // Polls in flight also read starting, so look for the first offline reading.
    while (pill() !== "Backend offline" && Date.now() - restartedAt < 30_000) {
      expect(pill()).toBe("Starting backend");
      await advance(250);
    }
    expect(pill()).toBe("Backend offline");
    expect(Date.now() - restartedAt).toBeGreaterThanOrEqual(15_000);
  });

  it("stays online once a status record has arrived, and tests the profile before the models", async () => {
    backend.readStatus.mockResolvedValueOnce(statusRecord).mockImplementation(refused);
    renderFooter();
    await advance(0);
    expect(pill()).toBe("Choose a profile");
    await advance(60_000);
    expect(pill()).toBe("Choose a profile");

    act(() => useUiStateStore.getState().setCurrentUserId("ada"));
    await advance(0);
    expect(pill()).toBe("Profile locked");
  });

  it("turns online within one poll when a backend comes up late", async () => {
    backend.readStatus.mockImplementation(refused);
    renderFooter();
    await advance(20_000);
    expect(pill()).toBe("Backend offline");
    backend.readStatus.mockResolvedValue(statusRecord);
    await advance(5_000);
    expect(pill()).toBe("Choose a profile");
  });

  it("shows the upgrade's progress without a restart button, and reads nothing else until the backend is ready", async () => {
    const upgrading = (progress: number) =>
      ({ ...statusRecord, startup_phase: "upgrading", startup_progress: progress }) as StatusRecord;
    backend.readStatus.mockResolvedValue(upgrading(0));
    renderFooter();
    await advance(0);
    expect(pill()).toBe("Upgrading your chats (0%)");
    backend.readStatus.mockResolvedValue(upgrading(40));
    await advance(20_000);
    expect(pill()).toBe("Upgrading your chats (40%)");
    expect(restartButton()).toBeNull();
    expect(backend.listModels).not.toHaveBeenCalled();
    expect(backend.listProfiles).not.toHaveBeenCalled();

    backend.readStatus.mockResolvedValue({ ...statusRecord, startup_phase: "ready", startup_progress: 100 });
    await advance(5_000);
    expect(pill()).toBe("Choose a profile");
    expect(backend.listProfiles).toHaveBeenCalled();
  });

  it("shows a failed start as such, not as a backend still starting, and reads nothing else", async () => {
    backend.readStatus.mockResolvedValue({
      ...statusRecord,
      startup_phase: "failed",
      startup_detail: "Upgrading the stored chats failed. Your data is as it was.",
    } as StatusRecord);
    renderFooter();
    await advance(0);
    await advance(30_000);
    expect(pill()).toBe("Start-up failed");
    expect(screen.getByRole("status").dataset.tone).toBe("offline");
    expect(restartButton()).toBeNull();
    expect(backend.listModels).not.toHaveBeenCalled();
    expect(backend.listProfiles).not.toHaveBeenCalled();
    // Read at the usual pace: a failed start does not move on by itself.
    expect(backend.readStatus.mock.calls.length).toBeLessThanOrEqual(8);
  });

  it("offers a restart when the backend stops answering in the middle of its upgrade", async () => {
    backend.readStatus
      .mockResolvedValueOnce({ ...statusRecord, startup_phase: "upgrading", startup_progress: 10 } as StatusRecord)
      .mockImplementation(refused);
    renderFooter();
    await advance(0);
    expect(pill()).toBe("Upgrading your chats (10%)");
    await advance(30_000);
    expect(pill()).toBe("Backend offline");
    expect(restartButton()).not.toBeNull();
  });
});

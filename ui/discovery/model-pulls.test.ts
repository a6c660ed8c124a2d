import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelPullEvent } from "../api/model-pull-stream";
import { cancelPull, dismissPull, pullModel, useModelPullStore } from "./model-pulls";
import { byteSizeText } from "../frame/shared/byte-size-text";
import { pullBytesText, pullPercent } from "./pull-progress-text";

const backend = vi.hoisted(() => ({
  startModelPull: vi.fn(),
  cancelModelPull: vi.fn(),
  streams: [] as Array<{
    pullId: string;
    deliver: (event: ModelPullEvent) => void;
    fail: (message: string) => void;
    closed: boolean;
  }>,
}));

vi.mock("../api/model-pull", () => ({
  startModelPull: backend.startModelPull,
  cancelModelPull: backend.cancelModelPull,
}));

vi.mock("../api/model-pull-stream", () => ({
  openModelPullStream: (pullId: string, deliver: (event: ModelPullEvent) => void, fail: (message: string) => void) => {
    const stream = { pullId, deliver, fail, closed: false };
    backend.streams.push(stream);
    return () => {
      stream.closed = true;
    };
  },
}));

const pullOf = (model: string) => useModelPullStore.getState().pulls[model];

beforeEach(() => {
  backend.streams.length = 0;
  backend.startModelPull.mockResolvedValue({ pull_id: "p1" });
  backend.cancelModelPull.mockResolvedValue(undefined);
});

afterEach(() => {
  for (const model of Object.keys(useModelPullStore.getState().pulls)) dismissPull(model);
  vi.clearAllMocks();
});

describe("pulling a model", () => {
  it("follows progress to the end and refreshes the catalogue once", async () => {
    const refresh = vi.fn();
    await pullModel("qwen3:8b", refresh);
    expect(backend.startModelPull).toHaveBeenCalledWith("qwen3:8b");
    const [stream] = backend.streams;
    expect(stream.pullId).toBe("p1");
    stream.deliver({ type: "pull_progress", payload: { status: "pulling manifest" } });
    expect(pullOf("qwen3:8b")).toMatchObject({
      phase: "pulling",
      status: "pulling manifest",
      completed: null,
      total: null,
    });
    stream.deliver({
      type: "pull_progress",
      payload: { status: "pulling 6a0746a1ec1a", completed: 1_250_000_000, total: 5_000_000_000 },
    });
    expect(pullOf("qwen3:8b")).toMatchObject({ completed: 1_250_000_000, total: 5_000_000_000 });
    stream.deliver({ type: "pull_completed", payload: { model: "qwen3:8b" } });
    expect(pullOf("qwen3:8b").phase).toBe("completed");
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("shows Ollama's own failure text", async () => {
    const refresh = vi.fn();
    await pullModel("nope", refresh);
    backend.streams[0].deliver({ type: "pull_failed", payload: { error: "pull model manifest: file does not exist" } });
    expect(pullOf("nope")).toMatchObject({ phase: "failed", error: "pull model manifest: file does not exist" });
    expect(refresh).not.toHaveBeenCalled();
  });

  it.each<[string, () => void, string]>([
    [
      "a refused start",
      () => backend.startModelPull.mockRejectedValueOnce(new Error("Ollama is not running.")),
      "Ollama is not running.",
    ],
    [
      "a refused start without message",
      () => backend.startModelPull.mockRejectedValueOnce({}),
      "The pull could not be started.",
    ],
  ])("reports %s", async (_case, arrange, message) => {
    arrange();
    await pullModel("m", vi.fn());
    expect(pullOf("m")).toMatchObject({ phase: "failed", error: message });
    expect(backend.streams).toHaveLength(0);
  });

  it("reports a broken stream and lets the user pull again", async () => {
    await pullModel("m", vi.fn());
    backend.streams[0].fail("Model pull stream disconnected.");
    expect(pullOf("m")).toMatchObject({ phase: "failed", error: "Model pull stream disconnected." });
    backend.startModelPull.mockResolvedValueOnce({ pull_id: "p2" });
    await pullModel("m", vi.fn());
    expect(pullOf("m")).toMatchObject({ phase: "pulling", pullId: "p2", error: null });
  });

  it("does not start a second pull of a model being pulled", async () => {
    await pullModel("m", vi.fn());
    await pullModel("m", vi.fn());
    expect(backend.startModelPull).toHaveBeenCalledTimes(1);
  });

  it("cancels through the backend and then forgets the pull", async () => {
    await pullModel("m", vi.fn());
    await cancelPull("m");
    expect(backend.cancelModelPull).toHaveBeenCalledWith("p1");
    expect(pullOf("m")).toBeUndefined();
    expect(backend.streams[0].closed).toBe(true);
  });

  it("keeps pulling when the cancel is refused, saying why", async () => {
    backend.cancelModelPull.mockRejectedValueOnce(new Error("No pull with that id."));
    await pullModel("m", vi.fn());
    await cancelPull("m");
    expect(pullOf("m")).toMatchObject({ phase: "pulling", error: "No pull with that id." });
  });
});

describe("pull progress texts", () => {
  it.each<[number, string]>([
    [0, "0 B"],
    [999, "999 B"],
    [1_000, "1.0 KB"],
    [1_250_000_000, "1.3 GB"],
    [4_700_000_000, "4.7 GB"],
  ])("%d bytes read %s", (bytes, expected) => {
    expect(byteSizeText(bytes)).toBe(expected);
  });

  it("gives a percentage only with both sizes", () => {
    expect(pullPercent(250, 1000)).toBe(25);
    expect(pullPercent(1000, 1000)).toBe(100);
    expect(pullPercent(1200, 1000)).toBe(100);
    expect(pullPercent(undefined, 1000)).toBeNull();
    expect(pullPercent(10, 0)).toBeNull();
    expect(pullBytesText(1_250_000_000, 5_000_000_000)).toBe("1.3 GB of 5.0 GB · 25%");
    expect(pullBytesText(null, 5)).toBeNull();
  });
});

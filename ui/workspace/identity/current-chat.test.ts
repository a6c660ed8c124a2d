import { describe, expect, it } from "vitest";
import {
  currentChatRecord,
  currentChatTitle,
  deriveChatSettings,
  shownRunId,
  type ChatSettingsInputs,
  type ThreadLike,
} from "./current-chat";
import { uniqueChatList, type ChatSelection } from "../../frame/chats/chat-records";

const selection: ChatSelection = {
  currentUserId: "ana",
  currentThreadId: "trip",
  currentThreadTitle: "Trip",
  draftThreadModel: "llama3",
  draftThreadTemperature: 0.4,
};

function thread(fields: Partial<ThreadLike>): ThreadLike {
  return {
    user_id: "ana",
    thread_id: "trip",
    title: "",
    vude_model: "",
    last_mode: "vude",
    updated_at: "",
    last_prompt: "",
    last_run_id: "",
    ...fields,
  };
}

const catalogue = {
  models: ["llama3", "", "qwen"],
  model_details: [
    { name: "llama3", supports_images: true, supports_reasoning: true, reasoning_mode_strategy: "boolean" },
    { name: "qwen", supports_reasoning: true, reasoning_mode_strategy: "levels" },
  ],
  ollama_online: true,
  has_local_models: true,
  default_temperature: 0.7,
};

function settings(overrides: Partial<ChatSettingsInputs>) {
  return deriveChatSettings({
    record: thread({}),
    shownRun: undefined,
    historyLength: 0,
    catalogue,
    status: undefined,
    draftThreadModel: "llama3",
    draftThreadTemperature: 0.4,
    reasoningMode: "on",
    ...overrides,
  });
}

describe("current chat record and title", () => {
  it("keeps the first record of duplicates", () => {
    const list = uniqueChatList([thread({ title: "first" }), thread({ title: "second" }), thread({ thread_id: "b" })]);
    expect(list.map((entry) => entry.title)).toEqual(["first", ""]);
  });

  it("builds a provisional record for a chat the list does not know yet", () => {
    const record = currentChatRecord([thread({ thread_id: "other" })], selection, new Date(0));
    expect(record).toMatchObject({
      user_id: "ana",
      thread_id: "trip",
      title: "Trip",
      vude_model: "llama3",
      temperature: 0.4,
      last_mode: "vude",
      updated_at: "1970-01-01T00:00:00.000Z",
      last_run_id: "",
    });
  });

  it("falls back to the list's first chat when no chat is current", () => {
    const first = thread({ thread_id: "first" });
    expect(currentChatRecord([first], { ...selection, currentThreadId: "" })).toBe(first);
    expect(currentChatRecord([], { ...selection, currentThreadId: "" })).toBeUndefined();
  });

  it("titles the chat from its record, else from the store", () => {
    expect(currentChatTitle(thread({ title: "Saved" }), selection)).toBe("Saved");
    expect(currentChatTitle(thread({ title: "" }), selection)).toBe("trip");
    const generated = "kavri-2025-03-07-14-05-09-123-a1b2c3";
    const newChat = { ...selection, currentThreadId: generated };
    expect(currentChatTitle(thread({ thread_id: generated }), newChat)).toBe("Trip");
  });

  it("shows the live run only in its own chat", () => {
    const live = { currentRunId: "r2", isStreaming: true, activeRunUserId: "ana", activeRunThreadId: "trip" };
    const record = thread({ last_run_id: "r1" });
    expect(shownRunId(record, live, selection)).toBe("r2");
    expect(shownRunId(record, { ...live, activeRunThreadId: "elsewhere" }, selection)).toBe("r1");
    expect(shownRunId(record, { ...live, isStreaming: false }, selection)).toBe("r1");
  });
});

describe("chat settings", () => {
  it("uses the draft choices while the chat has no history", () => {
    const values = settings({});
    expect(values).toMatchObject({
      chatHasHistory: false,
      installedModels: ["llama3", "qwen"],
      lockedModel: "",
      effectiveModel: "llama3",
      supportsImages: true,
      effectiveTemperature: 0.4,
      lockedTemperature: undefined,
    });
  });

  it("drops a stored model that is no longer installed", () => {
    expect(settings({ draftThreadModel: "gone" }).effectiveModel).toBe("");
  });

  it("locks model and temperature once the chat has history", () => {
    const values = settings({
      record: thread({ vude_model: "qwen", temperature: 1.1, last_run_id: "r1" }),
      shownRun: { run_id: "r1", vude_model: "llama3", temperature: 0.2 },
    });
    expect(values).toMatchObject({ chatHasHistory: true, lockedModel: "llama3", effectiveTemperature: 0.2 });
  });

  it.each([
    [
      "run lacks temperature, record holds null",
      { run_id: "r" },
      thread({ temperature: null, last_run_id: "r" }),
      null,
    ],
    ["both lack the field", { run_id: "r" }, thread({ last_run_id: "r" }), 0.7],
    [
      "run holds a non-number",
      { run_id: "r", temperature: "hot" as unknown as number },
      thread({ last_run_id: "r" }),
      null,
    ],
  ])("locked temperature when %s", (_name, shownRun, record, expected) => {
    expect(settings({ shownRun, record }).effectiveTemperature).toBe(expected);
  });

  it("falls back to the status record's default temperatures", () => {
    const values = settings({
      catalogue: { ...catalogue, default_temperature: null },
      status: { default_vude_temperature: null, vude_temperature: 0.9 },
      historyLength: 2,
    });
    expect(values.lockedTemperature).toBe(0.9);
  });

  const traceStaysOn = "The reasoning trace stays on for this model; the level sets how much it reasons.";
  it.each([
    ["high", "llama3", "on", true, ""],
    ["off", "qwen", "medium", true, traceStaysOn],
    ["low", "qwen", "low", true, traceStaysOn],
    ["high", "none-model", "off", false, ""],
  ])(
    "fits stored reasoning %s to model %s and tells what its trace does",
    (reasoningMode, model, expected, shown, note) => {
      const values = settings({
        reasoningMode,
        draftThreadModel: model,
        catalogue: { ...catalogue, models: [...catalogue.models, "none-model"] },
      });
      expect(values.effectiveReasoningMode).toBe(expected);
      expect(values.reasoningSelectorShown).toBe(shown);
      expect(values.reasoningNote).toBe(note);
    },
  );
});

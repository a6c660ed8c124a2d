import { describe, expect, it } from "vitest";
import { appVersionFrom } from "./about/use-app-version";
import { localProtection } from "./data/local-protection";
import { manualMemories } from "./memories/manual-memories";
import { codeRunnerText } from "./connections/code-runner-text";
import { installedModelCountText } from "./models/installed-model-count";
import { temperatureLabel } from "./models/temperature-label";
import { profileProtection } from "./profiles/profile-protection";
import { settingsSections } from "./settings-sections";

describe("the settings sections", () => {
  it("are listed in navigation order with their labels and subtitles", () => {
    expect(settingsSections.map(({ id, label, subtitle }) => [id, label, subtitle])).toEqual([
      ["general", "General", "Interface preferences and conversation behavior."],
      ["profiles", "Profiles", "Local profiles, password protection, and account lifecycle."],
      ["models", "Models", "Installed local model inventory and sampling behavior."],
      ["connections", "Connections", "Local services Kavri Vude depends on."],
      ["data", "Data", "Storage protection, reset controls, and manual memory."],
      ["about", "About", "Product identity and release details."],
    ]);
  });
});

describe("the initial temperature label", () => {
  it.each([
    ["the catalogue's preset wins over the status record", 0.6, 0.2, "Balanced (0.6)"],
    ["a value near a preset reads as the preset", 0.2 + 1e-12, undefined, "Precise (0.2)"],
    ["the creative preset", 0.9, undefined, "Creative (0.9)"],
    ["another number shows two decimals", 0.75, undefined, "0.75"],
    ["a value just outside the tolerance is a number", 0.6 + 1e-6, undefined, "0.60"],
    ["the status record stands in for a missing catalogue value", undefined, 0.9, "Creative (0.9)"],
    ["and for a null one", null, 0.35, "0.35"],
    ["neither value", undefined, undefined, "Model setting"],
    ["a text is not a number", "0.6", 0.2, "Model setting"],
    ["NaN", Number.NaN, 0.2, "Model setting"],
    ["an infinite value", Number.POSITIVE_INFINITY, undefined, "Model setting"],
    ["zero is a number", 0, 0.6, "0.00"],
  ])("%s", (_case, catalogueValue, statusValue, label) => {
    expect(temperatureLabel(catalogueValue, statusValue)).toBe(label);
  });
});

describe("the installed-model count", () => {
  it.each([
    [true, ["a:1b"], "1 chat model installed"],
    [true, ["a:1b", "b:2b"], "2 chat models installed"],
    [true, [], "0 chat models installed"],
    [true, undefined, "0 chat models installed"],
    [false, ["a:1b"], "Waiting for Ollama"],
  ])("online %s with %j reads %s", (online, models, text) => {
    expect(installedModelCountText(online, models)).toBe(text);
  });
});

describe("the code runner row", () => {
  const previews = "HTML previews run in the window and need no sandbox.";
  it.each([
    ["the answer has not come", undefined, undefined, ["Checking which sandbox can run code.", "Checking", "neutral"]],
    [
      "bubblewrap runs code",
      { available: true, engine: "bubblewrap" },
      undefined,
      [
        `Server-side code runs in a bubblewrap sandbox, for the languages installed on this machine. ${previews}`,
        "bubblewrap",
        "ok",
      ],
    ],
    [
      "Docker runs code",
      { available: true, engine: "docker" },
      undefined,
      [`Server-side code runs in Docker containers. ${previews}`, "Docker", "ok"],
    ],
    [
      "an engine this build does not know",
      { available: true, engine: "podman" },
      undefined,
      [`Server-side code runs in the podman sandbox. ${previews}`, "podman", "ok"],
    ],
    [
      "no engine named",
      { available: true },
      undefined,
      [`Server-side code runs in a sandbox. ${previews}`, "Ready", "ok"],
    ],
    [
      "neither can run code",
      { available: false, reason: "Docker was not found. Bubblewrap was not found either." },
      undefined,
      [
        `No sandbox can run code here: Docker was not found. Bubblewrap was not found either. ${previews}`,
        "Unavailable",
        "warn",
      ],
    ],
    [
      "none can and no reason is given",
      { available: false },
      undefined,
      [`No sandbox can run code here. ${previews}`, "Unavailable", "warn"],
    ],
    [
      "the request failed",
      undefined,
      "Backend unreachable.",
      ["Could not learn which sandbox runs code: Backend unreachable.", "Unknown", "warn"],
    ],
    [
      "the request failed without a message",
      undefined,
      "",
      ["Could not learn which sandbox runs code: The request did not complete.", "Unknown", "warn"],
    ],
  ])("when %s", (_case, availability, failure, [description, pill, intent]) => {
    expect(codeRunnerText(availability, failure)).toEqual({ description, pill, intent });
  });
});

describe("local protection", () => {
  const allEncrypted = {
    run_artifacts_encrypted_at_rest: true,
    run_index_encrypted_at_rest: true,
    sqlite_encrypted_at_rest: true,
    vector_store_encrypted_at_rest: true,
  };

  it("reads Encrypted only when all four stores are encrypted", () => {
    expect(localProtection(allEncrypted)).toEqual({
      pill: "Encrypted",
      intent: "ok",
      description:
        "Run files, SQLite state, and local vector storage are encrypted at rest. Packaged backend logs stay off unless you enable them explicitly.",
    });
  });

  it.each([
    ["no status record yet", undefined],
    ["one store unencrypted", { ...allEncrypted, vector_store_encrypted_at_rest: false }],
    ["a flag missing", { ...allEncrypted, run_index_encrypted_at_rest: undefined }],
    ["a flag that is not a boolean", { ...allEncrypted, sqlite_encrypted_at_rest: "true" }],
  ])("reads Unprotected with %s", (_case, security) => {
    expect(localProtection(security)).toEqual({
      pill: "Unprotected",
      intent: "warn",
      description: "Kavri Vude is storing local data without at-rest protection on this runtime.",
    });
  });
});

describe("a profile's protection line", () => {
  it.each([
    [{ user_id: "a", protection: "password", locked: true }, "Password protected — Locked", "closed"],
    [{ user_id: "a", protection: "password", locked: false }, "Password protected", "open"],
    [{ user_id: "a", protection: "password" }, "Password protected", "open"],
    [{ user_id: "a", protection: "none" }, "Passwordless", null],
    [{ user_id: "a", protection: "", locked: true }, "Passwordless", null],
  ])("%j", (profile, text, lockIcon) => {
    expect(profileProtection(profile)).toEqual({ text, lockIcon });
  });
});

describe("the manual memory filter", () => {
  it("keeps manual sources and memory notes in the received order and ignores the rest", () => {
    const records = [
      { memory_id: "1", memory: "auto", metadata: { source: "conversation" } },
      { memory_id: "2", memory: "typed", metadata: { source: "manual" } },
      { memory_id: "3", memory: "note", metadata: { source: "import", kind: "memory_note" } },
      { memory_id: "4", memory: "no metadata" },
      { memory_id: "5", memory: "null metadata", metadata: null },
      null,
      "text",
      { memory_id: "6", memory: "typed too", metadata: { kind: "memory_note" } },
    ];
    expect(manualMemories(records).map(({ memory_id }) => memory_id)).toEqual(["2", "3", "6"]);
  });

  it("shows nothing for an answer that is not a list", () => {
    expect(manualMemories({ memories: [] })).toEqual([]);
  });
});

describe("the application version", () => {
  it.each([
    ["1.2.3", "1.2.3"],
    ["  2.0.0\n", "2.0.0"],
    ["   ", null],
    ["", null],
    [null, null],
    [7, null],
  ])("the shell's answer %j gives %j", (answer, version) => {
    expect(appVersionFrom(answer)).toBe(version);
  });
});

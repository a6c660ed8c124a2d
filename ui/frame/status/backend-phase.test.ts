import { describe, expect, it } from "vitest";
import { backendPhase, graceRecheckDelay, type BackendPhaseInputs } from "./backend-phase";

const bootMark = 100_000;
const answeredNothing: BackendPhaseInputs = {
  hasStatusRecord: false,
  firstStatusRequestFinished: true,
  statusRequestInFlight: false,
  now: bootMark + 20_000,
  bootMark,
};

describe("backend phase", () => {
  it.each<[string, Partial<BackendPhaseInputs>, string]>([
    ["a status record, whatever else", { hasStatusRecord: true, statusRequestInFlight: true, now: bootMark }, "online"],
    ["a record held long after the grace period", { hasStatusRecord: true, now: bootMark + 10 * 60_000 }, "online"],
    ["the first request still unanswered after the grace period", { firstStatusRequestFinished: false }, "starting"],
    ["a poll in flight after the grace period", { statusRequestInFlight: true }, "starting"],
    ["no answer inside the grace period", { now: bootMark + 14_999 }, "starting"],
    ["no answer at the end of the grace period", { now: bootMark + 15_000 }, "offline"],
    ["no answer after the grace period", {}, "offline"],
    ["a record of a ready backend", { hasStatusRecord: true, startupPhase: "ready" }, "online"],
    ["a record of a backend upgrading its chats", { hasStatusRecord: true, startupPhase: "upgrading" }, "upgrading"],
    ["a record of a backend loading its features", { hasStatusRecord: true, startupPhase: "starting" }, "starting"],
    ["a record of a backend whose start failed", { hasStatusRecord: true, startupPhase: "failed" }, "failed"],
    [
      "a failed start whose backend stopped answering",
      { hasStatusRecord: true, startupPhase: "failed", latestStatusRequestFailed: true },
      "offline",
    ],
    [
      "an upgrading record whose backend stopped answering",
      { hasStatusRecord: true, startupPhase: "upgrading", latestStatusRequestFailed: true },
      "offline",
    ],
    [
      "a ready record whose backend stopped answering",
      { hasStatusRecord: true, startupPhase: "ready", latestStatusRequestFailed: true },
      "online",
    ],
  ])("reads %s", (_name, overrides, expected) => {
    expect(backendPhase({ ...answeredNothing, ...overrides })).toBe(expected);
  });
});

describe("grace recheck timer", () => {
  it("fires 50 ms after the grace period and never once a record is held", () => {
    expect(graceRecheckDelay(false, bootMark, bootMark)).toBe(15_050);
    expect(graceRecheckDelay(false, bootMark + 15_040, bootMark)).toBe(10);
    expect(graceRecheckDelay(false, bootMark + 60_000, bootMark)).toBe(0);
    expect(graceRecheckDelay(true, bootMark, bootMark)).toBeNull();
  });
});

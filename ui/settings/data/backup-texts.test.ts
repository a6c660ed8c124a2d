import { describe, expect, it } from "vitest";
import { backupDateText, backupPercent, backupReasonText, backupSizeText, namedBackups } from "./backup-texts";

describe("backup texts", () => {
  it.each([
    ["UTC", "15 Dec 2026, 23:30"],
    ["Europe/Berlin", "16 Dec 2026, 00:30"],
    ["America/New_York", "15 Dec 2026, 18:30"],
  ])("shows the backend's UTC time in the user's zone: %s", (zone, expected) => {
    expect(backupDateText("2026-12-15T23:30:00Z", "en-GB", zone)).toBe(expected);
  });

  it("shows a time that does not parse as written", () => {
    expect(backupDateText("yesterday", "en-GB", "UTC")).toBe("yesterday");
    expect(backupDateText(undefined)).toBe("");
  });

  it.each([
    ["upgrade", "Before an upgrade"],
    ["manual", "Made by hand"],
    ["restore", "Before a restore"],
    ["scheduled", "Backup"],
    [undefined, "Backup"],
  ])("names what made it: %s", (reason, expected) => {
    expect(backupReasonText(reason)).toBe(expected);
  });

  it.each<[unknown, string]>([
    [512, "512 B"],
    [42_000, "42.0 KB"],
    [1_500_000, "1.5 MB"],
    [2_300_000_000, "2.3 GB"],
    [-1, ""],
    ["12", ""],
  ])("sizes %s as %s", (bytes, expected) => {
    expect(backupSizeText(bytes)).toBe(expected);
  });

  it.each<[unknown, number]>([
    [0, 0],
    [0.426, 42],
    [0.999, 99],
    [1, 100],
    [1.5, 100],
    [-0.2, 0],
    [Number.NaN, 0],
    [null, 0],
  ])("reads progress %s as %s%", (progress, expected) => {
    expect(backupPercent(progress)).toBe(expected);
  });

  it("lists only backups with a name to act on", () => {
    const named = { name: "a.kvbackup" };
    expect(namedBackups([named, { name: "" }, null, "b", {}])).toEqual([named]);
    expect(namedBackups(undefined)).toEqual([]);
  });
});

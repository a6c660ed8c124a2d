import { describe, expect, test } from "vitest";
import { profileNameProblem, trimmedProfileName } from "./profile-name-rules";

describe("new profile names", () => {
  test.each<[string, string, string]>([
    ["a plain name", "ana", ""],
    ["spaces around it", "  ana \t", ""],
    ["64 characters", "é".repeat(64), ""],
    ["an emoji sequence with its joiner", "dev 👩‍💻", ""],
    ["a joiner inside a joining script", "می\u200Cخواهم", ""],
    ["nothing", "", "Enter a name for the new profile."],
    ["only spaces", "   ", "Enter a name for the new profile."],
    ["65 characters", "é".repeat(65), "A profile name can be at most 64 characters long."],
    ["a line break inside", "ana\nmaria", "A profile name cannot contain control characters."],
    ["a C1 control", "ana\u0085", "A profile name cannot contain control characters."],
    [
      "a zero-width space",
      "an\u200Ba",
      "A profile name cannot contain invisible or direction-changing characters (it holds U+200B).",
    ],
    [
      "a direction override",
      "\u202Eana",
      "A profile name cannot contain invisible or direction-changing characters (it holds U+202E).",
    ],
    [
      "a lone joiner between letters",
      "an\u200Da",
      "A profile name cannot contain invisible or direction-changing characters (it holds U+200D).",
    ],
    [
      "a noncharacter",
      "ana\uFFFF",
      "A profile name cannot contain invisible or direction-changing characters (it holds U+FFFF).",
    ],
  ])("%s", (_case, name, problem) => {
    expect(profileNameProblem(name)).toBe(problem);
  });

  test("a name already taken is refused, compared as it would be sent", () => {
    expect(profileNameProblem(" ana ", ["ana"])).toBe('A profile named "ana" already exists.');
    expect(profileNameProblem("Ana", ["ana"])).toBe("");
  });

  test("only ASCII spaces are trimmed, as the backend trims", () => {
    expect(trimmedProfileName("\u00A0ana ")).toBe("\u00A0ana");
  });
});

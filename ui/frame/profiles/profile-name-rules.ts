// The backend's rule for a new profile's name, checked before a request
// carries one, so a name it would refuse is refused here in the same terms.

export const longestProfileName = 64;

type CodePointRange = readonly [first: number, last: number];

// Unicode's format characters (general category Cf) and blank-drawing fillers.
const invisibleRanges: readonly CodePointRange[] = [
  [0x00ad, 0x00ad],
  [0x0600, 0x0605],
  [0x061c, 0x061c],
  [0x06dd, 0x06dd],
  [0x070f, 0x070f],
  [0x0890, 0x0891],
  [0x08e2, 0x08e2],
  [0x115f, 0x1160],
  [0x180e, 0x180e],
  [0x200b, 0x200f],
  [0x202a, 0x202e],
  [0x2060, 0x2064],
  [0x2066, 0x206f],
  [0x3164, 0x3164],
  [0xfeff, 0xfeff],
  [0xffa0, 0xffa0],
  [0xfff9, 0xfffb],
  [0x110bd, 0x110bd],
  [0x110cd, 0x110cd],
  [0x13430, 0x1343f],
  [0x1bca0, 0x1bca3],
  [0x1d173, 0x1d17a],
  [0xe0001, 0xe0001],
  [0xe0020, 0xe007f],
];

// Pictographs that emoji sequences join with U+200D.
const pictographicRanges: readonly CodePointRange[] = [
  [0x00a9, 0x00a9],
  [0x00ae, 0x00ae],
  [0x203c, 0x203c],
  [0x2049, 0x2049],
  [0x2122, 0x2122],
  [0x2139, 0x2139],
  [0x2194, 0x21aa],
  [0x231a, 0x23ff],
  [0x24c2, 0x24c2],
  [0x25aa, 0x25fe],
  [0x2600, 0x27bf],
  [0x2934, 0x2935],
  [0x2b05, 0x2b55],
  [0x3030, 0x3030],
  [0x303d, 0x303d],
  [0x3297, 0x3297],
  [0x3299, 0x3299],
  [0x1f000, 0x1faff],
  [0x1fc00, 0x1fffd],
];

// Scripts whose spelling needs the zero-width joiner and non-joiner between letters.
const joiningScriptRanges: readonly CodePointRange[] = [
  [0x0600, 0x06ff],
  [0x0750, 0x077f],
  [0x08a0, 0x08ff],
  [0x0900, 0x0dff],
  [0xfb50, 0xfdff],
  [0xfe70, 0xfefc],
];

const zeroWidthNonJoiner = 0x200c;
const zeroWidthJoiner = 0x200d;
const emojiPresentationSelector = 0xfe0f;

function inRanges(codePoint: number, ranges: readonly CodePointRange[]): boolean {
  return ranges.some(([first, last]) => codePoint >= first && codePoint <= last);
}

function isNoncharacter(codePoint: number): boolean {
  return (codePoint >= 0xfdd0 && codePoint <= 0xfdef) || (codePoint & 0xfffe) === 0xfffe;
}

// A joiner drawn as part of what surrounds it: inside an emoji sequence, or
// either joiner between two letters of a joining script.
function isVisibleJoiner(codePoints: readonly number[], index: number): boolean {
  const joiner = codePoints[index];
  if ((joiner !== zeroWidthJoiner && joiner !== zeroWidthNonJoiner) || index === 0) return false;
  if (index + 1 === codePoints.length) return false;
  let before = codePoints[index - 1];
  const after = codePoints[index + 1];
  if (inRanges(before, joiningScriptRanges) && inRanges(after, joiningScriptRanges)) return true;
  if (joiner !== zeroWidthJoiner) return false;
  if (before === emojiPresentationSelector && index >= 2) before = codePoints[index - 2];
  return inRanges(before, pictographicRanges) && inRanges(after, pictographicRanges);
}

function firstInvisibleCharacter(codePoints: readonly number[]): number | undefined {
  return codePoints.find(
    (codePoint, index) =>
      codePoint >= 0xad &&
      (inRanges(codePoint, invisibleRanges) || isNoncharacter(codePoint)) &&
      !isVisibleJoiner(codePoints, index),
  );
}

function isControl(codePoint: number): boolean {
  return codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f);
}

function codePointName(codePoint: number): string {
  return `U+${codePoint.toString(16).toUpperCase().padStart(4, "0")}`;
}

/** The name as the backend keeps it: without the ASCII spaces around it. */
export function trimmedProfileName(name: string): string {
  return name.replace(/^[ \t\n\v\f\r]+|[ \t\n\v\f\r]+$/g, "");
}

/**
 * Why `name` cannot name a new profile, or "" when it can: it must not be
 * empty, nor longer than 64 characters, nor hold control characters or
 * characters that draw nothing (so one name cannot pass for another), nor be
 * the name of a profile in `existing`.
 */
export function profileNameProblem(name: string, existing: readonly string[] = []): string {
  const trimmed = trimmedProfileName(name);
  if (trimmed === "") return "Enter a name for the new profile.";
  const codePoints = Array.from(trimmed, (character) => character.codePointAt(0) ?? 0);
  if (codePoints.some(isControl)) return "A profile name cannot contain control characters.";
  const invisible = firstInvisibleCharacter(codePoints);
  if (invisible !== undefined) {
    return `A profile name cannot contain invisible or direction-changing characters (it holds ${codePointName(invisible)}).`;
  }
  if (codePoints.length > longestProfileName) {
    return `A profile name can be at most ${longestProfileName} characters long.`;
  }
  if (existing.includes(trimmed)) return `A profile named "${trimmed}" already exists.`;
  return "";
}

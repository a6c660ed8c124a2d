// How a model pull's progress reads: Ollama's status, the bytes and a percentage.
import { byteSizeText } from "../frame/shared/byte-size-text";

function finiteNonNegative(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** Whole percent of the current layer, or null while Ollama reports no sizes. */
export function pullPercent(completed: unknown, total: unknown): number | null {
  const done = finiteNonNegative(completed);
  const whole = finiteNonNegative(total);
  if (done === null || whole === null || whole === 0) return null;
  return Math.min(100, Math.floor((done / whole) * 100));
}

/** "1.2 GB of 4.7 GB · 25%", or null without both sizes. */
export function pullBytesText(completed: unknown, total: unknown): string | null {
  const percent = pullPercent(completed, total);
  if (percent === null) return null;
  return `${byteSizeText(completed as number)} of ${byteSizeText(total as number)} · ${percent}%`;
}

const byteUnits = ["B", "KB", "MB", "GB", "TB"] as const;

/** Decimal units, as Ollama itself writes model sizes: "999 B", "1.0 KB", "4.7 GB". */
export function byteSizeText(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < byteUnits.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return unit === 0 ? `${Math.round(value)} B` : `${value.toFixed(1)} ${byteUnits[unit]}`;
}

export interface ThemeChoice {
  id: string;
  label: string;
  colorScheme: "light" | "dark";
}

/** The themes in the order the theme choice lists them. */
export const themeChoices: readonly ThemeChoice[] = [
  { id: "light", label: "Light", colorScheme: "light" },
  { id: "dark", label: "Dark", colorScheme: "dark" },
  { id: "crt-green", label: "CRT Green", colorScheme: "dark" },
  { id: "crt-amber", label: "CRT Amber", colorScheme: "dark" },
  { id: "synthwave", label: "Synthwave", colorScheme: "dark" },
  { id: "nasa", label: "NASA", colorScheme: "light" },
];

export function isCrtTheme(theme: string): boolean {
  return theme === "crt-green" || theme === "crt-amber";
}

/** The scanline texture shows only over a CRT theme, and only while it is switched on. */
export function showsScanlines(theme: string, crtScanlines: boolean): boolean {
  return isCrtTheme(theme) && crtScanlines;
}

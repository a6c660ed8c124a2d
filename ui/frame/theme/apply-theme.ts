import { showsScanlines } from "./theme-list";

/** Writes the theme onto the document's root element; any id is written as it is. */
export function applyTheme(root: HTMLElement, theme: string, crtScanlines: boolean): void {
  root.setAttribute("data-theme", theme);
  if (showsScanlines(theme, crtScanlines)) root.setAttribute("data-scanlines", "on");
  else root.removeAttribute("data-scanlines");
  root.ownerDocument.title = "Kavri Vude";
}

import { useLayoutEffect } from "react";
import { useUiStateStore } from "../store/ui-state-store";
import { applyTheme } from "./apply-theme";

/** Keeps the document's theme attributes in step with the store; draws nothing. */
export function ThemeApplier() {
  const theme = useUiStateStore((state) => state.theme);
  const crtScanlines = useUiStateStore((state) => state.crtScanlines);
  useLayoutEffect(() => {
    applyTheme(document.documentElement, theme, crtScanlines);
  }, [theme, crtScanlines]);
  return null;
}

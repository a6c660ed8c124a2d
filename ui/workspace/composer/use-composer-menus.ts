import { useCallback, useState } from "react";

export type ComposerMenu = "attachments" | "reasoning" | "tools";

/** The composer's menus: at most one is open, and opening one closes the others. */
export function useComposerMenus() {
  const [openMenu, setOpenMenu] = useState<ComposerMenu | null>(null);
  const toggleMenu = useCallback(
    (menu: ComposerMenu) => setOpenMenu((current) => (current === menu ? null : menu)),
    [],
  );
  const closeMenu = useCallback(() => setOpenMenu(null), []);
  return { openMenu, toggleMenu, closeMenu };
}

// Places a keyboard user can jump to from the top of the window, and where the
// focus goes back to when what held it has gone. Pages give these ids to the
// elements; the frame only looks them up.

export const mainContentId = "kavri-main";
export const promptFieldId = "kavri-prompt";

/** Moves the focus to the element with `id`; false when the page shows none. */
export function focusById(id: string): boolean {
  const target = document.getElementById(id);
  if (!target) return false;
  target.focus();
  return document.activeElement === target;
}

// Brings a stored state written by an older (or newer) interface up to the
// current record. Each step only touches the fields its version introduced.

export const currentStoredVersion = 11;

export function migrateStoredUiState(storedState: unknown, storedVersion: number): unknown {
  if (!isPlainObject(storedState)) return storedState;
  const state: Record<string, unknown> = { ...storedState };
  if (storedVersion < 2) state.draftThreadTemperature = null;
  if (storedVersion < 3) {
    state.navCollapsed = false;
    state.settingsSidebarCollapsed = false;
  }
  if (storedVersion < 4 && typeof state.currentUserId !== "string") state.currentUserId = "";
  if (storedVersion < 6) state.recentSearchQueries = [];
  if (storedVersion < 7) state.reasoningMode = "on";
  if (storedVersion < 10) state.navWidth = 200;
  if (storedVersion < 11) state.firstRunDismissed = false;
  if (state.currentThreadTitle === "main") state.currentThreadTitle = "Main";
  return state;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

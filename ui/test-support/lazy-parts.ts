import { beforeAll } from "vitest";

/**
 * Every part of the interface that loads on first use (`lazy(() => import(…))`),
 * by the module its loader imports, from the interface's root folder.
 */
export const lazyParts = {
  settingsPage: "settings/settings-page",
  discoveryPage: "discovery/discovery-page",
  diagnosticsPage: "diagnostics/diagnostics-page",
  runnerPage: "runner/runner-page",
  searchPaletteDialog: "frame/search/search-palette-dialog",
  chatDeletionConfirmation: "frame/sidebar/chat-deletion-confirmation",
  firstRunWizard: "frame/wizard/first-run-wizard",
  markdownRenderer: "workspace/markdown/markdown-renderer",
  highlightedCode: "workspace/markdown/highlighted-code",
} as const;

export type LazyPartName = keyof typeof lazyParts;

// Reading and compiling a part's module graph is the slow step on a busy
// machine; this bound is for that work alone and is never a synchronisation.
export const lazyPartLoadingBoundMs = 120_000;

/**
 * Loads the named parts: the module a page's `lazy()` imports is then already
 * evaluated, so drawing the part waits only for React to resume, not for an
 * import racing a test's clock. The same module instance is shared with the
 * page's own import, mocks included.
 */
export async function loadLazyParts(...names: LazyPartName[]): Promise<void> {
  // One after another, as the interface meets them: two parts that share a
  // CommonJS dependency can break each other's loading when they load at once.
  for (const name of names) {
    await import(/* @vite-ignore */ `../${lazyParts[name]}`);
  }
}

/** Loads the named parts once before the file's tests run. */
export function preloadLazyParts(...names: LazyPartName[]): void {
  beforeAll(() => loadLazyParts(...names), lazyPartLoadingBoundMs);
}

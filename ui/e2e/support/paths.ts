import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

export const uiDirectory = resolve(here, "../..");
export const repositoryRoot = resolve(uiDirectory, "..");
export const distDirectory = resolve(uiDirectory, "dist");
export const buildDirectory = resolve(uiDirectory, process.env.KAVRI_BUILD_DIR ?? "../build");
export const backendExecutable = resolve(buildDirectory, "bin/backend/kavri-backend");
export const fakeOllamaExecutable = resolve(buildDirectory, "bin/testing/fake-ollama");
export const standInBackendScript = resolve(repositoryRoot, "testing/ui-stand-in/stand-in-backend.mjs");
export const chromiumExecutable = "/usr/bin/chromium";

/** Whether the tests run against the minimal stand-in instead of the real backend. */
export function usesStandInBackend(): boolean {
  return process.env.KAVRI_UI_STAND_IN === "1";
}

export function requireFile(path: string, hint: string): string {
  if (!existsSync(path)) throw new Error(`${path} is missing: ${hint}`);
  return path;
}

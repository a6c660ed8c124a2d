import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { lazyParts } from "./lazy-parts";

const interfaceRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const outsideTheInterface = new Set(["node_modules", "dist", "e2e", "test-support", "test-results"]);

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return outsideTheInterface.has(entry.name) ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The module every `lazy(() => import("…"))` of the interface loads, from the interface's root. */
function lazilyLoadedModules(): string[] {
  return sourceFiles(interfaceRoot).flatMap((file) =>
    [...readFileSync(file, "utf8").matchAll(/lazy\(\s*\(\)\s*=>\s*import\(\s*"([^"]+)"/g)].map((match) =>
      relative(interfaceRoot, resolve(dirname(file), match[1])),
    ),
  );
}

describe("the lazily loaded parts", () => {
  // A part missing here would leave its tests racing its import again.
  it("name every module the interface loads on first use", () => {
    expect([...Object.values(lazyParts)].sort()).toEqual(lazilyLoadedModules().sort());
  });
});

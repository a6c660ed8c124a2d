import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The interface's benchmarks (streaming, opening a long chat) run by hand, in ui/ after `npm run build`:
//   KAVRI_UI_STAND_IN=1 npx vitest run --config workspace/bench/vitest.config.ts
// It prints its figures and asserts nothing.
export default defineConfig({
  test: {
    environment: "node",
    root: fileURLToPath(new URL("../..", import.meta.url)),
    include: ["workspace/bench/*.browser-bench.ts"],
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});

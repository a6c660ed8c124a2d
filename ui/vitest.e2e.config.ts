import { defineConfig } from "vitest/config";

// Browser journeys: playwright-core drives Debian's Chromium against the built
// interface, the real backend and the fake Ollama.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});

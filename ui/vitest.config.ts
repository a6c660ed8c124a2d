import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    environment: "happy-dom",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    passWithNoTests: true,
    // Only a guard against a test that hangs, sized for a busy 2-core machine:
    // tests wait for what they need (a loaded module, an answer, an element),
    // never for this clock.
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});

import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // Fonts stay files (never inlined as data URLs) so the shell can serve each one.
    assetsInlineLimit: 0,
  },
});

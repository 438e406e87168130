// Benchmarks of the user interface in headless Chromium: real pages, one at a time.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    include: ["bench/ui/**/*.browser.ts"],
    testTimeout: 600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});

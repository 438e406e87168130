import { defineConfig } from "vitest/config";

// End-to-end suites: real processes (tessaray, tessaray-cloud) and headless Chromium.
export default defineConfig({
  test: {
    root: ".",
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});

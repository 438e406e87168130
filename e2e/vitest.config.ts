import { defineConfig } from "vitest/config";

// End-to-end suites: real processes (tessaray, tessaray-cloud), headless Chromium and the real
// WebKitGTK window (see e2e/README.md).
export default defineConfig({
  test: {
    root: ".",
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    // The outer bound only: every wait inside a suite has its own shorter time-out and message
    // (e2e/support/deadline.ts).
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});

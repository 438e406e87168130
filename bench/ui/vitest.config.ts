// Benchmarks of the user interface, in jsdom like the unit tests.
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  test: {
    root: ".",
    environment: "jsdom",
    include: [],
    benchmark: { include: ["bench/ui/**/*.bench.{ts,tsx}"] },
  },
});

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { mapStylesPlugin } from "./ui/map-styles/vitePlugin.ts";

// The same settings file that CMake reads; TESSARAY_SETTINGS names another one.
const settingsPath = process.env.TESSARAY_SETTINGS ?? resolve(import.meta.dirname, "settings/tessaray.json");
const settings = JSON.parse(readFileSync(settingsPath, "utf8"));

export default defineConfig({
  root: "ui",
  base: "/",
  publicDir: false,
  plugins: [react(), mapStylesPlugin()],
  define: {
    __TESSARAY_SETTINGS__: JSON.stringify(settings),
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  test: {
    root: ".",
    include: ["ui/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    globals: false,
    passWithNoTests: true,
    setupFiles: ["ui/testSetup.ts"],
    // The first render of the signed-in window loads its lazy chunks; slow on a busy machine.
    testTimeout: 15_000,
  },
});

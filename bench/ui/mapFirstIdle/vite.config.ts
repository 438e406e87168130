// Builds the benchmark page with the workspace's own plugins and settings. Its files are named
// relative to the page's script, so that the page also runs when its script is loaded into
// another page (the desktop window's).
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { mapStylesPlugin } from "../../../ui/map-styles/vitePlugin.ts";

const repo = resolve(import.meta.dirname, "../../..");
const settings = JSON.parse(readFileSync(resolve(repo, "settings/tessaray.json"), "utf8"));

export default defineConfig({
  root: import.meta.dirname,
  base: "./",
  publicDir: false,
  plugins: [react(), mapStylesPlugin()],
  define: { __TESSARAY_SETTINGS__: JSON.stringify(settings) },
  build: { emptyOutDir: true, assetsInlineLimit: 0, reportCompressedSize: false },
  logLevel: "error",
});

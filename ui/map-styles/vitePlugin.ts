import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Plugin } from "vite";

// The two canvas styles are fetched by the map at fixed paths, so they are copied into the build
// under those names (no content hash) and served at the same paths by the dev server.
export const MAP_STYLE_FILES = ["pv-light.json", "pv-dark.json"] as const;
const URL_PREFIX = "/map-styles/";

export function mapStylesPlugin(): Plugin {
  const dir = import.meta.dirname;
  const read = (file: string) => readFileSync(resolve(dir, file));
  return {
    name: "tessaray-map-styles",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = (req.url ?? "").split("?")[0];
        const file = MAP_STYLE_FILES.find((f) => path === URL_PREFIX + f);
        if (!file) return next();
        res.setHeader("Content-Type", "application/json");
        res.end(read(file));
      });
    },
    generateBundle() {
      for (const file of MAP_STYLE_FILES) {
        this.emitFile({ type: "asset", fileName: `map-styles/${file}`, source: read(file) });
      }
    },
  };
}

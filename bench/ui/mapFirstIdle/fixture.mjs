// What both map benchmarks need: the 1 GWp site's layout result made by `tessaray-cloud layout`,
// the benchmark page built with React's production bundle, the bare MapLibre page (bare.mjs, with
// the package's own files) and a loopback server for them. Every answer allows any origin: in the
// desktop window the pages run inside the window's own page, whose origin is not the server's.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { GIGAWATT_PARAMS, gigawattBoundaries, gigawattKml } from "./gigawattSite.mjs";

const repo = resolve(import.meta.dirname, "../../..");
const MAPLIBRE_DIST = join(repo, "node_modules/maplibre-gl/dist");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".mjs": "text/javascript",
};

/** Makes the layout result and builds the page in a new temporary folder. */
export function prepareBenchSite() {
  const cloudBin = process.env.TESSARAY_CLOUD_BIN ?? join(repo, "build/bin/tessaray-cloud");
  const dir = mkdtempSync(join(tmpdir(), "bench-map-first-idle-"));
  const remove = () => rmSync(dir, { recursive: true, force: true });
  try {
    make(dir, cloudBin);
  } catch (err) {
    remove();
    throw err;
  }
  return { dir, resultFile: join(dir, "layout/layout-result.json"), remove };
}

function make(dir, cloudBin) {
  writeFileSync(join(dir, "site.kml"), gigawattKml());
  writeFileSync(join(dir, "params.json"), JSON.stringify(GIGAWATT_PARAMS));
  writeFileSync(join(dir, "boundaries.json"), JSON.stringify(gigawattBoundaries()));
  execFileSync(
    cloudBin,
    ["layout", "--kmz", join(dir, "site.kml"), "--params", join(dir, "params.json"), "--out", join(dir, "layout")],
    { timeout: 300_000, stdio: ["ignore", "ignore", "inherit"] },
  );
  execFileSync(
    "npx",
    ["vite", "build", "--config", "bench/ui/mapFirstIdle/vite.config.ts", "--outDir", join(dir, "page")],
    // A runner inside Vitest has NODE_ENV=test, which would build React's development bundle.
    { cwd: repo, timeout: 300_000, stdio: "inherit", env: { ...process.env, NODE_ENV: "production" } },
  );
}

const path0 = (req) => new URL(req.url ?? "/", "http://x").pathname;

/** The bare page in a browser of its own: the module does the rest (its settings in the query). */
const BARE_HTML = `<!doctype html>
<html lang="en"><head><meta charset="UTF-8" /><title>Bare MapLibre page</title>
<style>html, body { margin: 0; width: 1280px; height: 800px; }</style></head>
<body><script>import("./bare.mjs" + location.search)</script></body></html>
`;

/** Serves the prepared site on a free loopback port. Resolves with the server and its address. */
export async function serveBenchSite(site) {
  const files = { "/layout-result.json": site.resultFile, "/boundaries.json": join(site.dir, "boundaries.json") };
  const server = createServer((req, res) => {
    if (path0(req) === "/bare.html") {
      res.writeHead(200, { "content-type": "text/html" }).end(BARE_HTML);
      return;
    }
    const path = normalize(path0(req)).replace(/^(\.\.[/\\])+/, "");
    const file =
      files[path] ??
      (path === "/bare.mjs" ? join(import.meta.dirname, "bare.mjs") : undefined) ??
      (path.startsWith("/maplibre/") ? join(MAPLIBRE_DIST, path.slice("/maplibre/".length)) : undefined) ??
      (path.startsWith("/bare/") ? join(site.dir, path) : undefined) ??
      join(site.dir, "page", path === "/" ? "index.html" : path);
    try {
      const body = readFileSync(file);
      res
        .writeHead(200, {
          "content-type": TYPES[extname(file)] ?? "application/octet-stream",
          "cache-control": "no-store",
          "access-control-allow-origin": "*",
        })
        .end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { server, base: `http://127.0.0.1:${server.address().port}/` };
}

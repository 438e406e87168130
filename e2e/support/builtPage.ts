// The page as the bundle ships it, built into a temporary folder and served on a free loopback
// port, with a headless Chromium to open it in (suites install their own scripted bridge).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import type { Browser } from "playwright-core";
import { startChromium } from "./chromium";
import { PROCESS_MS, STEP_MS, within } from "./deadline";

const repo = resolve(import.meta.dirname, "../..");
const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

export interface BuiltPage {
  /** The folder the bundle was built into. */
  outDir: string;
  /** http://127.0.0.1:PORT/ */
  base: string;
  browser: Browser;
  close(): Promise<void>;
}

export interface BuiltPageOptions {
  /** Name prefix of the temporary build folder. */
  prefix: string;
  /** Sees the path of every request before it is answered. */
  onRequest?: (path: string) => void;
}

export async function serveBuiltPage({ prefix, onRequest }: BuiltPageOptions): Promise<BuiltPage> {
  const outDir = mkdtempSync(join(tmpdir(), prefix));
  // Bounded: a build that hangs would block the event loop and every time-out with it.
  execFileSync("npx", ["vite", "build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "error"], {
    cwd: repo,
    timeout: 5 * PROCESS_MS,
  });
  const server = createServer((req, res) => {
    const requested = normalize(new URL(req.url ?? "/", "http://x").pathname).replace(/^(\.\.[/\\])+/, "");
    const path = requested === "/" ? "/index.html" : requested;
    onRequest?.(path);
    try {
      const body = readFileSync(join(outDir, path));
      res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  let browser: Browser | undefined;
  const close = async () => {
    if (browser) await within("closing Chromium", STEP_MS, browser.close());
    await new Promise((done) => server.close(done));
    rmSync(outDir, { recursive: true, force: true });
  };
  try {
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
    browser = await startChromium();
    return { outDir, base, browser, close };
  } catch (err) {
    await close();
    throw err;
  }
}

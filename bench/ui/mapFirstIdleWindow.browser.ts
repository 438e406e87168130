// The map benchmark of mapFirstIdle.browser.ts in the desktop window itself: `tessaray
// --automation` under a virtual display, driven by WebKitWebDriver (e2e/support/webkitgtk.ts).
// The window only shows its own pages, so each page is loaded into the window's page: its
// document emptied, then the page's script imported from the benchmark's loopback server. Our
// page's layout download then goes through the shell's HTTP service, as in the program. Before
// each sample the window's page is loaded afresh. A worker script from the loopback server is
// started through a `blob:` address that imports it (a page may only start workers of its own
// origin); MapLibre does the same by itself for its worker. WebKit has no Long Tasks API: the
// pages' freezes are the gaps of a 5 ms heartbeat timer.
//
//   npx vitest run --config bench/ui/browser.config.ts bench/ui/mapFirstIdleWindow.browser.ts
//   (BENCH_SAMPLES=N, default 3; TESSARAY_BIN names another build of the program)
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import type { Server } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, test } from "vitest";
import { within } from "../../e2e/support/deadline";
import { type Display, type DrivenWindow, startDisplay, startDrivenWindow } from "../../e2e/support/webkitgtk";
import { bareModulePath, writeBareCollections } from "./mapFirstIdle/bareSite";
import { prepareBenchSite, serveBenchSite } from "./mapFirstIdle/fixture.mjs";
import type { BenchSample } from "./mapFirstIdle/main";
import { printReport } from "./mapFirstIdle/report";

const SAMPLES = Number(process.env.BENCH_SAMPLES ?? 3);
const PAGE_MS = 60_000;
const RUN_MS = 120_000;

let site: ReturnType<typeof prepareBenchSite> | undefined;
let server: Server | undefined;
let base = "";
let bareBytes = 0;
let work = "";
let display: Display | undefined;
let shell: DrivenWindow | undefined;

beforeAll(async () => {
  site = prepareBenchSite();
  bareBytes = writeBareCollections(site.dir, site.resultFile);
  ({ server, base } = await serveBenchSite(site));
  work = mkdtempSync(join(tmpdir(), "bench-map-window-"));
  const home = join(work, "home");
  mkdirSync(home);
  display = await startDisplay();
  const env: Record<string, string> = {};
  for (const [k, v] of Object.entries(process.env)) if (v !== undefined) env[k] = v;
  for (const k of ["TESSARAY_BROWSER_HOST", "TESSARAY_BROWSER_HOST_KEY", "TESSARAY_DIALOG_SCRIPT", "WAYLAND_DISPLAY"])
    delete env[k];
  Object.assign(env, {
    DISPLAY: display.name,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    GTK_THEME: "Adwaita",
    TESSARAY_LOG_STYLE: "never",
    // No cloud: the window's own page asks the benchmark's server, which answers 404.
    TESSARAY_CLOUD_URL: base.replace(/\/$/, ""),
  });
  shell = await startDrivenWindow({ env });
  await within(
    "setting the WebDriver time-outs",
    10_000,
    shell.driver.manage().setTimeouts({ script: RUN_MS, pageLoad: PAGE_MS, implicit: 0 }),
  );
}, 900_000);

afterAll(async () => {
  await shell?.stop();
  await display?.stop();
  if (server) await new Promise((done) => server!.close(done));
  site?.remove();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Empties the window's page and gives it a 1280 × 800 root, as the benchmark page's own document. */
const EMPTY_PAGE = `
  for (const e of document.head.querySelectorAll("link[rel=stylesheet], style")) e.remove();
  const style = document.createElement("style");
  style.textContent = "html, body, #root { margin: 0; width: 1280px; height: 800px; overflow: hidden; }";
  document.head.append(style);
  document.body.replaceChildren();
  document.body.removeAttribute("class");
  document.documentElement.removeAttribute("class");
  const root = document.createElement("div");
  root.id = "root";
  document.body.append(root);
  // What the report adds about the page: its warnings and errors, and each parse of a text over 1 MB
  // on the page's thread (the shell's answers arrive as JSON text).
  const notes = (window.__benchNotes = []);
  for (const level of ["warn", "error"]) {
    const log = console[level].bind(console);
    console[level] = (...args) => {
      notes.push(level + ": " + args.map(String).join(" "));
      log(...args);
    };
  }
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const start = performance.now();
    const value = parse.call(this, text, reviver);
    if (typeof text === "string" && text.length > 1e6)
      notes.push("JSON.parse of " + (text.length / 1e6).toFixed(1) + " MB of text at " + Math.round(start) + " ms: " + Math.round(performance.now() - start) + " ms");
    return value;
  };
  // Workers of the loopback server: through a blob of this page's origin that imports the script.
  const Native = window.Worker;
  window.Worker = class extends Native {
    constructor(url, options) {
      const href = new URL(String(url), location.href);
      if (href.protocol === "http:" && href.origin !== location.origin) {
        const code = options && options.type === "module"
          ? "import " + JSON.stringify(href.href) + ";"
          : "importScripts(" + JSON.stringify(href.href) + ");";
        url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
      }
      super(url, options);
    }
  };
  for (const href of arguments[0]) {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = href;
    document.head.append(link);
  }
`;

/** Imports the module at arguments[0], then waits for the page's `bench.ready`; answers null or the failure. */
const IMPORT_AND_WAIT = `
  const done = arguments[arguments.length - 1];
  import(arguments[0])
    .then(() => window.bench.ready)
    .then(() => done(null), (e) => done(String(e && e.stack || e)));
`;

const RUN = `
  const done = arguments[arguments.length - 1];
  window.bench.run(arguments[0]).then((s) => done(JSON.stringify(s)), (e) => done(JSON.stringify({ error: String(e) })));
`;

/** Loads the window's page afresh and waits until its script has run. */
async function freshPage(driver: WebDriver): Promise<void> {
  await within("reloading the window's page", PAGE_MS, driver.navigate().refresh());
  const end = Date.now() + PAGE_MS;
  while (
    !(await within(
      "reading the page state",
      10_000,
      driver.executeScript<boolean>("return document.readyState === 'complete' && !!window.__TESSARAY__"),
    ))
  ) {
    if (Date.now() > end) throw new Error(`the window's page did not load again within ${PAGE_MS / 1000} s`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** One sample of the page whose script is at `script` (with its style sheets). */
async function sampleOf(driver: WebDriver, label: string, script: string, styleSheets: string[]): Promise<BenchSample> {
  await freshPage(driver);
  await within("emptying the window's page", 10_000, driver.executeScript(EMPTY_PAGE, styleSheets));
  const failed = await within(
    `loading ${script} and drawing the site`,
    PAGE_MS,
    driver.executeAsyncScript<string | null>(IMPORT_AND_WAIT, script),
  );
  if (failed) throw new Error(`the page failed to start: ${failed}\n${shell!.log().slice(-4000)}`);
  const answer = JSON.parse(
    await within(
      "loading the layout",
      RUN_MS,
      driver.executeAsyncScript<string>(RUN, new URL("/layout-result.json", base).href),
    ),
  ) as BenchSample & { error?: string };
  if (answer.error) throw new Error(`the page failed: ${answer.error}`);
  const notes = await within(
    "reading the page's notes",
    10_000,
    driver.executeScript<string[]>("return window.__benchNotes"),
  );
  for (const note of notes) console.log(`  [${label}, sample answered at ${Math.round(answer.answered)} ms] ${note}`);
  return answer;
}

test("1 GWp layout result in the desktop window: our page against a bare MapLibre page", async () => {
  const driver = shell!.driver;
  const index = readFileSync(join(site!.dir, "page/index.html"), "utf8");
  const script = /<script[^>]*src="\.\/([^"]+\.js)"/.exec(index)?.[1];
  const sheets = [...index.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="\.\/([^"]+\.css)"/g)].map(
    (m) => new URL(m[1]!, base).href,
  );
  if (!script) throw new Error(`no script in the built benchmark page:\n${index}`);
  const ours: BenchSample[] = [];
  const bare: BenchSample[] = [];
  for (let i = 0; i < SAMPLES; i++) {
    ours.push(await sampleOf(driver, "ours", new URL(script, base).href, sheets));
    const canvas = await within(
      "reading the map's size",
      10_000,
      driver.executeScript<{ width: number; height: number } | null>(
        "const c = document.querySelector('.maplibregl-canvas'); return c ? { width: c.clientWidth, height: c.clientHeight } : null",
      ),
    );
    bare.push(
      await sampleOf(
        driver,
        "bare",
        new URL(bareModulePath(base, canvas?.width ?? 1280, canvas?.height ?? 800), base).href,
        [],
      ),
    );
  }
  printReport(
    "WebKitGTK (the desktop window)",
    readFileSync(site!.resultFile).length,
    bareBytes,
    { ours, bare },
    (s) => s.freezes,
    "freeze",
  );
});

// The layout result of the engine's 1 GWp benchmark site (about 29,400 tables, 58,800 DC and 3,000
// AC cable runs, 21 MB of JSON) in headless Chromium, as the workspace loads it: from the answer of
// the result download to the map's first idle frame with the layout drawn (goal under 2 s), and the
// longest main-thread task meanwhile (Long Tasks API; goal at most 200 ms). Each sample is a fresh
// page that has drawn the site and come to rest. The layout result is made by
// `tessaray-cloud layout`; TESSARAY_CLOUD_BIN names another build of it.
// Beside each sample the bare MapLibre page (mapFirstIdle/bare.mjs) draws the same collections,
// given as plain GeoJSON files, in a fresh page of the same browser: the floor of the ratios the
// report ends with (mapFirstIdle/report.ts).
import { readFileSync } from "node:fs";
import type { Server } from "node:http";
import { afterAll, beforeAll, test } from "vitest";
import { startChromium } from "../../e2e/support/chromium";
import { within } from "../../e2e/support/deadline";
import type { BenchSample } from "./mapFirstIdle/main";
import { bareModulePath, writeBareCollections } from "./mapFirstIdle/bareSite";
import { prepareBenchSite, serveBenchSite } from "./mapFirstIdle/fixture.mjs";
import { printReport } from "./mapFirstIdle/report";

const SAMPLES = Number(process.env.BENCH_SAMPLES ?? 3);
// BENCH_TRACE=file.json writes a Chrome trace (DevTools timeline and GPU) of the first sample;
// traceLongTasks.mjs sums up what its long tasks spent their time on.
const TRACE = process.env.BENCH_TRACE;
// BENCH_SHOT=file.png saves the first sample's map as drawn, to look at.
const SHOT = process.env.BENCH_SHOT;

let site: ReturnType<typeof prepareBenchSite> | undefined;
let server: Server | undefined;
let base = "";
let bareBytes = 0;

beforeAll(async () => {
  site = prepareBenchSite();
  bareBytes = writeBareCollections(site.dir, site.resultFile);
  ({ server, base } = await serveBenchSite(site));
}, 600_000);

afterAll(async () => {
  if (server) await new Promise((done) => server!.close(done));
  site?.remove();
});

test("1 GWp layout result: download answer to the map's first idle frame, and the longest main-thread task, against a bare MapLibre page", async () => {
  const size = readFileSync(site!.resultFile).length;
  const browser = await startChromium();
  const ours: BenchSample[] = [];
  const bare: BenchSample[] = [];
  /** The map view's canvas, which the bare page's map takes the size of. */
  let canvas = { width: 1280, height: 800 };
  // One sample of a page in a fresh context: open it, wait until the site is drawn and at rest, load the layout.
  const sampleOf = async (path: string, trace: boolean, shot: string | undefined) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      page.on("console", (m) => m.type() === "error" && console.error(`[page] ${m.text()}`));
      page.on("response", (r) => r.status() >= 400 && console.error(`[page] ${r.status()} ${r.url()}`));
      await within(`opening ${path}`, 60_000, page.goto(new URL(path, base).href));
      await within(
        "drawing the site",
        60_000,
        page.waitForFunction(() => window.bench !== undefined).then(() => page.evaluate(() => window.bench.ready)),
      );
      if (trace)
        await browser.startTracing(page, {
          path: TRACE,
          screenshots: false,
          categories: [
            "devtools.timeline",
            "disabled-by-default-devtools.timeline",
            "gpu",
            "cc",
            "viz",
            "v8.execute",
            "blink",
            "toplevel",
            "disabled-by-default-v8.cpu_profiler",
          ],
        });
      const sample = await within(
        "loading the layout",
        120_000,
        page.evaluate(() => window.bench.run("/layout-result.json")),
      );
      if (trace) await browser.stopTracing();
      if (shot) await within("saving the map's picture", 60_000, page.screenshot({ path: shot }));
      const size = await page.evaluate(() => {
        const c = document.querySelector(".maplibregl-canvas");
        return c ? { width: c.clientWidth, height: c.clientHeight } : null;
      });
      return { sample, size };
    } finally {
      await context.close();
    }
  };
  try {
    for (let i = 0; i < SAMPLES; i++) {
      const first = i === 0;
      const our = await sampleOf("/", Boolean(TRACE) && first, first ? SHOT : undefined);
      ours.push(our.sample);
      if (our.size) canvas = our.size;
      const shotOfBare = first && SHOT ? SHOT.replace(/(\.png)?$/, "-bare.png") : undefined;
      const barePage = await sampleOf(
        `/bare.html?${bareModulePath("./", canvas.width, canvas.height).split("?")[1]}`,
        false,
        shotOfBare,
      );
      bare.push(barePage.sample);
    }
  } finally {
    await browser.close();
  }
  printReport("Chromium", size, bareBytes, { ours, bare }, (s) => s.longTasks, "task");
});

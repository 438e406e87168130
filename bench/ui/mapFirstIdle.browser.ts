// The layout result of the engine's 1 GWp benchmark site (about 29,400 tables, 58,800 DC and 3,000
// AC cable runs, 21 MB of JSON) in headless Chromium, as the workspace loads it: from the answer of
// the result download to the map's first idle frame with the layout drawn (goal under 2 s), and the
// longest main-thread task meanwhile (Long Tasks API; goal at most 200 ms). Each sample is a fresh
// page that has drawn the site and come to rest. The layout result is made by
// `tessaray-cloud layout`; TESSARAY_CLOUD_BIN names another build of it.
import { readFileSync } from "node:fs";
import type { Server } from "node:http";
import { afterAll, beforeAll, test } from "vitest";
import { startChromium } from "../../e2e/support/chromium";
import { within } from "../../e2e/support/deadline";
import type { BenchSample } from "./mapFirstIdle/main";
import { prepareBenchSite, serveBenchSite } from "./mapFirstIdle/fixture.mjs";

const SAMPLES = Number(process.env.BENCH_SAMPLES ?? 3);
// BENCH_TRACE=file.json writes a Chrome trace (DevTools timeline and GPU) of the first sample;
// traceLongTasks.mjs sums up what its long tasks spent their time on.
const TRACE = process.env.BENCH_TRACE;
// BENCH_SHOT=file.png saves the first sample's map as drawn, to look at.
const SHOT = process.env.BENCH_SHOT;

let site: ReturnType<typeof prepareBenchSite> | undefined;
let server: Server | undefined;
let base = "";

beforeAll(async () => {
  site = prepareBenchSite();
  ({ server, base } = await serveBenchSite(site));
}, 600_000);

afterAll(async () => {
  if (server) await new Promise((done) => server!.close(done));
  site?.remove();
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const ms = (x: number) => `${Math.round(x)} ms`;

test("1 GWp layout result: download answer to the map's first idle frame, and the longest main-thread task", async () => {
  const size = readFileSync(site!.resultFile).length;
  const browser = await startChromium();
  const samples: BenchSample[] = [];
  try {
    for (let i = 0; i < SAMPLES; i++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const page = await context.newPage();
        page.on("console", (m) => m.type() === "error" && console.error(`[page] ${m.text()}`));
        await within("opening the benchmark page", 60_000, page.goto(base));
        await within(
          "drawing the site",
          60_000,
          page.evaluate(() => window.bench.ready),
        );
        const tracing = TRACE && i === 0;
        if (tracing)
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
        samples.push(
          await within(
            "loading the layout result",
            120_000,
            page.evaluate(() => window.bench.run("/layout-result.json")),
          ),
        );
        if (tracing) await browser.stopTracing();
        if (SHOT && i === 0) await within("saving the map's picture", 60_000, page.screenshot({ path: SHOT }));
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  const toIdle = samples.map((s) => s.idle - s.answered);
  const toData = samples.map((s) => s.pushed - s.answered);
  const longestOf = (tasks: [number, number][]) => Math.max(0, ...tasks.map(([, d]) => d));
  const longest = samples.map((s) => longestOf(s.longTasks));
  // The download's own work (parse, check, derivation, taking the result): tasks that ended before
  // the collections reached the map view. The push itself (the task in which they reached it), and
  // the tasks after it (each source handed to the renderer's worker in a task of its own, then the
  // renderer's frames), apart.
  const beforePush = samples.map((s) => longestOf(s.longTasks.filter(([t, d]) => t + d < s.pushed)));
  const push = samples.map((s) => longestOf(s.longTasks.filter(([t, d]) => t <= s.pushed && s.pushed <= t + d)));
  const afterPush = samples.map((s) => longestOf(s.longTasks.filter(([t]) => t > s.pushed)));
  console.log(
    `layout result of the 1 GWp site: ${(size / 1e6).toFixed(1)} MB of JSON, ${SAMPLES} samples, load average ${readFileSync("/proc/loadavg", "utf8").split(" ")[0]}`,
  );
  for (const [i, s] of samples.entries()) {
    const tasks = s.longTasks.map(([, d]) => Math.round(d)).join(", ");
    console.log(
      `  sample ${i + 1}: answer to idle ${ms(toIdle[i])}, to map data ${ms(toData[i])}; tasks over 50 ms: ${tasks || "none"}`,
    );
  }
  const line = (what: string, xs: number[]) =>
    console.log(`${what}: median ${ms(median(xs))}, min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))}`);
  line("answer to the map's first idle frame (goal < 2000 ms)", toIdle);
  line("answer to the collections reaching the map view", toData);
  line("longest main-thread task (goal <= 200 ms)", longest);
  line("  of the download's own work, before the map view has the collections", beforePush);
  line("  the task that hands the collections to the map view", push);
  line("  after it: the sources handed to the renderer one per task, and its frames", afterPush);
});

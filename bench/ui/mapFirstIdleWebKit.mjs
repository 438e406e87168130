#!/usr/bin/env node
// The 1 GWp map benchmark of mapFirstIdle.browser.ts in WebKitGTK, the engine of the desktop
// shell: each sample is WebKitGTK's MiniBrowser under a virtual X display, opening the benchmark
// page with `?report`, which loads the layout result once and POSTs its sample back. WebKit has no
// Long Tasks API, so the page's freezes are the gaps of a 5 ms heartbeat timer.
//
//   node bench/ui/mapFirstIdleWebKit.mjs        (BENCH_SAMPLES=N, default 3)
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { prepareBenchSite, serveBenchSite } from "./mapFirstIdle/fixture.mjs";

const SAMPLES = Number(process.env.BENCH_SAMPLES ?? 3);
const SAMPLE_MS = 120_000;
const MINIBROWSER = [
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
  "/usr/lib/webkit2gtk-4.1/MiniBrowser",
].find((p) => existsSync(p));
if (!MINIBROWSER) {
  console.error("WebKitGTK's MiniBrowser (package libwebkit2gtk-4.1-0) was not found");
  process.exit(2);
}

const site = prepareBenchSite();
let awaiting = null;
const { server, base } = await serveBenchSite(site, (sample) => awaiting?.(sample));

/** One fresh MiniBrowser on the page; resolves with the page's sample, or fails after SAMPLE_MS. */
async function sample() {
  const browser = spawn("xvfb-run", ["-a", "-s", "-screen 0 1280x800x24", MINIBROWSER, `${base}?report`], {
    detached: true,
    stdio: ["ignore", "ignore", "ignore"],
  });
  try {
    return await new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`no sample from MiniBrowser within ${SAMPLE_MS} ms`)), SAMPLE_MS);
      browser.once("exit", (code) => fail(new Error(`MiniBrowser stopped (${code}) before it reported a sample`)));
      awaiting = (result) => {
        clearTimeout(timer);
        if (result.error) fail(new Error(`the page failed: ${result.error}`));
        else done(result);
      };
    });
  } finally {
    awaiting = null;
    try {
      process.kill(-browser.pid, "SIGKILL");
    } catch {
      // Already gone.
    }
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const ms = (x) => `${Math.round(x)} ms`;
let failed = false;
try {
  const samples = [];
  for (let i = 0; i < SAMPLES; i++) samples.push(await sample());
  const size = readFileSync(site.resultFile).length;
  console.log(
    `WebKitGTK: layout result of the 1 GWp site: ${(size / 1e6).toFixed(1)} MB of JSON, ${SAMPLES} samples, load average ${readFileSync("/proc/loadavg", "utf8").split(" ")[0]}`,
  );
  for (const [i, s] of samples.entries()) {
    const freezes = s.freezes.map(([, d]) => Math.round(d)).join(", ");
    console.log(
      `  sample ${i + 1}: answer to idle ${ms(s.idle - s.answered)}, to map data ${ms(s.pushed - s.answered)}; freezes over 50 ms: ${freezes || "none"}`,
    );
  }
  const line = (what, xs) =>
    console.log(`${what}: median ${ms(median(xs))}, min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))}`);
  line(
    "answer to the map's first idle frame (goal < 2000 ms)",
    samples.map((s) => s.idle - s.answered),
  );
  line(
    "answer to the collections reaching the map view",
    samples.map((s) => s.pushed - s.answered),
  );
  line(
    "longest freeze of the page (goal <= 200 ms)",
    samples.map((s) => Math.max(0, ...s.freezes.map(([, d]) => d))),
  );
} catch (err) {
  console.error(String(err));
  failed = true;
} finally {
  server.close();
  site.remove();
}
process.exit(failed ? 1 : 0);

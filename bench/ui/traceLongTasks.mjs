#!/usr/bin/env node
// What the page's long tasks spent their time on, from a Chrome trace written by the map benchmark
// (BENCH_TRACE=file.json bench/ui.sh): every task of the page's main thread over 50 ms, with the
// time it waited for the GPU process (with software WebGL: for a frame's pixels), copied data to a
// worker, and collected garbage; the rest is script, style, layout and paint.
//
//   node bench/ui/traceLongTasks.mjs trace.json
import { readFileSync } from "node:fs";

const file = process.argv[2];
if (!file) {
  console.error("usage: traceLongTasks.mjs TRACE.json");
  process.exit(2);
}
const trace = JSON.parse(readFileSync(file, "utf8"));
const events = Array.isArray(trace) ? trace : trace.traceEvents;

const threadNames = new Map();
for (const e of events) if (e.ph === "M" && e.name === "thread_name") threadNames.set(`${e.pid}:${e.tid}`, e.args.name);
const isMain = (e) => threadNames.get(`${e.pid}:${e.tid}`) === "CrRendererMain";
const main = events.filter((e) => e.ph === "X" && isMain(e));
const origin = Math.min(...events.filter((e) => e.ts > 0).map((e) => e.ts));

const PARTS = {
  "GPU wait": ["CommandBufferProxyImpl::WaitForGetOffset", "CommandBufferProxyImpl::WaitForToken"],
  "copy to worker": ["SerializedScriptValueFactory::create"],
  "garbage collection": ["MinorGC", "MajorGC"],
};

const tasks = main.filter((e) => e.name === "RunTask" && e.dur > 50_000).sort((a, b) => a.ts - b.ts);
const ms = (us) => (us / 1000).toFixed(0).padStart(6);
console.log(
  `${"at ms".padStart(6)} ${"task".padStart(6)} ${Object.keys(PARTS)
    .map((p) => p.padStart(18))
    .join(" ")}`,
);
for (const task of tasks) {
  const inside = main.filter((e) => e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
  const parts = Object.values(PARTS).map((names) =>
    inside.filter((e) => names.includes(e.name)).reduce((sum, e) => sum + e.dur, 0),
  );
  console.log(`${ms(task.ts - origin)} ${ms(task.dur)} ${parts.map((p) => ms(p).padStart(18)).join(" ")}`);
}

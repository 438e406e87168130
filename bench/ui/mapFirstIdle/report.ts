// The map benchmark's report, the same for both engines: our page's figures beside the bare
// MapLibre page's, and the ratios the goal is stated in.
import { readFileSync } from "node:fs";
import type { BenchSample } from "./main";

export interface Samples {
  /** The benchmark page: the workspace's own code. */
  ours: BenchSample[];
  /** The bare MapLibre page with the same collections. */
  bare: BenchSample[];
}

/** The main thread's stalls of a sample, [start, duration]: long tasks where the engine reports them, else freezes. */
export type Stalls = (s: BenchSample) => [number, number][];

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)]!;
const ms = (x: number) => `${Math.round(x)} ms`;
const longestOf = (tasks: [number, number][]) => Math.max(0, ...tasks.map(([, d]) => d));
const ratio = (a: number, b: number) => (b > 0 ? `${(a / b).toFixed(2)}×` : "n/a");

/** Prints the report of one engine's samples. `stall` names what `stalls` are ("task" or "freeze"). */
export function printReport(
  engine: string,
  resultBytes: number,
  bareBytes: number,
  { ours, bare }: Samples,
  stalls: Stalls,
  stall: string,
): void {
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  console.log(
    `${engine}: the 1 GWp site's layout (${(resultBytes / 1e6).toFixed(1)} MB of layout result; ${(bareBytes / 1e6).toFixed(1)} MB of GeoJSON for the bare page), ${ours.length} samples of each page, load average ${load}`,
  );
  const toIdle = ours.map((s) => s.idle - s.answered);
  const bareToIdle = bare.map((s) => s.idle - s.answered);
  const longest = ours.map((s) => longestOf(stalls(s)));
  const bareLongest = bare.map((s) => longestOf(stalls(s)));
  // Our page's own work: the download's parse, check and derivation (what ended before the
  // collections reached the map view) and the hand-over itself. After it, the sources go to the
  // renderer one per task and the renderer draws: MapLibre's work, as on the bare page.
  const ownWork = ours.map((s) => longestOf(stalls(s).filter(([t]) => t <= s.pushed)));
  const list = (xs: [number, number][]) => xs.map(([, d]) => Math.round(d)).join(", ") || "none";
  for (const [i, s] of ours.entries())
    console.log(
      `  sample ${i + 1}: ours: answer to idle ${ms(toIdle[i]!)}, to map data ${ms(s.pushed - s.answered)}, ${stall}s over 50 ms: ${list(stalls(s))}; bare page: to idle ${ms(bareToIdle[i]!)}, ${stall}s over 50 ms: ${list(stalls(bare[i]!))}`,
    );
  const line = (what: string, xs: number[]) =>
    `${what}: median ${ms(median(xs))} (${ms(Math.min(...xs))}–${ms(Math.max(...xs))})`;
  console.log(`  ${line("ours, answer to the map's first idle frame (2 s on a machine with a GPU)", toIdle)}`);
  console.log(`  ${line("bare page, data handed to MapLibre to its first idle frame", bareToIdle)}`);
  console.log(
    `  time to the first idle frame, ours to the bare page's: ${ratio(median(toIdle), median(bareToIdle))} (goal: at most 1.0×)`,
  );
  console.log(`  ${line(`ours, longest ${stall}`, longest)}`);
  console.log(`  ${line(`bare page, longest ${stall}`, bareLongest)}`);
  console.log(
    `  longest ${stall}, ours to the bare page's: ${ratio(median(longest), median(bareLongest))} (goal: at most 1.0×)`,
  );
  console.log(
    `  ${line(`longest ${stall} of our page's own work (up to the hand-over to the map view)`, ownWork)} (goal: none over 200 ms)`,
  );
  for (const [i, s] of ours.entries()) {
    const own = stalls(s).filter(([t]) => t <= s.pushed);
    if (own.length)
      console.log(
        `    sample ${i + 1}: ${own.map(([t, d]) => `${Math.round(d)} ms at +${Math.round(t - s.answered)} ms`).join(", ")} (map data at +${Math.round(s.pushed - s.answered)} ms)`,
      );
  }
}

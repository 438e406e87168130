// The benchmark page: the map view of the workspace with a site's boundaries and, once started, the
// layout result of a DONE run downloaded, checked and derived as the workspace does it. The runner
// (mapFirstIdle.browser.ts) drives it through `window.bench`.
import { QueryClientProvider } from "@tanstack/react-query";
import type { FeatureCollection } from "geojson";
import { useLayoutEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { createApiClient } from "../../../ui/core/api/client";
import { createQueryClient } from "../../../ui/core/cache/queryClient";
import type { RunDetail } from "../../../ui/core/schemas/projects";
import { UserContextProvider } from "../../../ui/core/session/UserContext";
import { MapView } from "../../../ui/map";
import { useLayoutResult } from "../../../ui/workspace/result/useLayoutResult";

export interface BenchSample {
  /** When the run was handed to the workspace (ms, page clock). */
  started: number;
  /** When the download's answer began to arrive. */
  answered: number;
  /** When the layout's collections reached the map view. */
  pushed: number;
  /** The map's first idle frame after that. */
  idle: number;
  /** Main-thread tasks over 50 ms between the answer and the idle frame: [start, duration]. */
  longTasks: [number, number][];
  /**
   * The same seen from the page: gaps over 50 ms in a 5 ms heartbeat timer, for engines without
   * the Long Tasks API (WebKit).
   */
  freezes: [number, number][];
}

interface Bench {
  /** Resolves once the site is drawn and the map is at rest. */
  ready: Promise<void>;
  /**
   * Selects a DONE run whose layout result is at `url` (relative to the server of the page's
   * script); resolves at the map's first idle frame with it drawn.
   */
  run(url: string): Promise<BenchSample>;
}

declare global {
  interface Window {
    bench: Bench;
  }
}

let onIdle: () => void = () => {};
let onPushed: () => void = () => {};
let selectRun: (run: RunDetail) => void = () => {};

function Page({ boundaries }: { boundaries: FeatureCollection }) {
  const [run, setRun] = useState<RunDetail | null>(null);
  selectRun = setRun;
  const result = useLayoutResult(run);
  const layout = result.layout?.geometry;
  // Effects of the map view run before the page's: its collections have been handed on here.
  const pushedLayout = useRef<unknown>(null);
  useLayoutEffect(() => {
    if (layout && pushedLayout.current !== layout) {
      pushedLayout.current = layout;
      onPushed();
    }
  }, [layout]);
  if (result.error) console.error("[bench] layout result failed:", result.error);
  return (
    <MapView
      theme="light"
      boundariesGeoJson={boundaries}
      tablesGeoJson={layout?.tables}
      icrsGeoJson={layout?.icrs}
      stringInvertersGeoJson={layout?.stringInverters}
      dcCablesGeoJson={layout?.dcCables}
      acCablesGeoJson={layout?.acCables}
      lasGeoJson={layout?.las}
      laCirclesGeoJson={layout?.laCircles}
      icrLabels={layout?.icrLabels}
      laLabels={layout?.laLabels}
      showAcCables
      showLas
      onIdle={() => onIdle()}
    />
  );
}

const noCloud = createApiClient({
  baseUrl: "http://127.0.0.1:9",
  fetchImpl: () => Promise.reject(new Error("the benchmark page has no cloud")),
});

function nextIdle(): Promise<number> {
  return new Promise((done) => {
    onIdle = () => {
      onIdle = () => {};
      done(performance.now());
    };
  });
}

async function start(): Promise<void> {
  const boundaries = (await (await fetch(new URL("/boundaries.json", import.meta.url))).json()) as FeatureCollection;
  // The first idle frame comes after the style load and the fit to the site's boundaries.
  let fitted = nextIdle();
  createRoot(document.getElementById("root")!).render(
    <QueryClientProvider client={createQueryClient()}>
      {/* The workspace's reads are made for a signed-in user; the benchmark asks the cloud nothing. */}
      <UserContextProvider accessToken="bench" client={noCloud} onSignOut={async () => {}}>
        <Page boundaries={boundaries} />
      </UserContextProvider>
    </QueryClientProvider>,
  );
  await fitted;
  // The fit is animated: wait until a quiet second has passed without another frame.
  for (;;) {
    fitted = nextIdle();
    const again = await Promise.race([fitted, new Promise<null>((done) => setTimeout(() => done(null), 1000))]);
    if (again === null) break;
  }
}

let runs = 0;
window.bench = {
  ready: start(),
  run(url) {
    const longTasks: [number, number][] = [];
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longTasks.push([e.startTime, e.duration]);
    });
    if (PerformanceObserver.supportedEntryTypes?.includes("longtask")) observer.observe({ type: "longtask" });
    const freezes: [number, number][] = [];
    let beat = performance.now();
    const heartbeat = setInterval(() => {
      const now = performance.now();
      if (now - beat > 50) freezes.push([beat, now - beat]);
      beat = now;
    }, 5);
    return new Promise<BenchSample>((done) => {
      let pushed = 0;
      onPushed = () => {
        pushed = performance.now();
        void nextIdle().then((idle) => {
          // Long tasks are reported after they end; one more frame lets the last one in.
          requestAnimationFrame(() =>
            setTimeout(() => {
              for (const e of observer.takeRecords()) longTasks.push([e.startTime, e.duration]);
              observer.disconnect();
              clearInterval(heartbeat);
              // Inside the desktop shell the download goes through its HTTP service: no entry, and
              // the sample counts from the run's selection.
              const timing = performance.getEntriesByName(address).at(-1) as PerformanceResourceTiming | undefined;
              const answered = timing?.responseStart ?? started;
              const during = ([s, d]: [number, number]) => s + d > answered && s < idle;
              done({
                started,
                answered,
                pushed,
                idle,
                longTasks: longTasks.filter(during),
                freezes: freezes.filter(during),
              });
            }, 0),
          );
        });
      };
      runs += 1;
      const address = new URL(`${url}?sample=${runs}`, import.meta.url).href;
      const started = performance.now();
      selectRun({ id: `bench-${runs}`, status: "DONE", layoutResultBlobUrl: address } as RunDetail);
    });
  },
};

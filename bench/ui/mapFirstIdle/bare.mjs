// The floor of the map benchmark: a bare MapLibre page, nothing of the workspace's code. MapLibre
// comes from the installed package, the style is the map's own light style (fetched from the same
// address the map view fetches it from), and the layout's collections are plain GeoJSON files
// that MapLibre fetches and parses itself. It offers the same `window.bench` as the benchmark page
// (main.tsx) and reports samples of the same shape.
//
// The module's address carries its settings: `base` (where the package and the GeoJSON files are
// served), `width` and `height` of the map (those of the map view's canvas), `padding` and
// `maxZoom` of the fit to the site (the map view's).
import { Map as MapLibreMap } from "./maplibre/maplibre-gl.mjs";

const settings = new URL(import.meta.url).searchParams;
const base = new URL(settings.get("base") ?? "./", import.meta.url);
const width = Number(settings.get("width") ?? 1280);
const height = Number(settings.get("height") ?? 800);
const padding = Number(settings.get("padding") ?? 60);
const maxZoom = Number(settings.get("maxZoom") ?? 18);
/** The sources the layout fills, as named in the style. */
const LAYOUT_SOURCES = (settings.get("sources") ?? "").split(",").filter(Boolean);

function addStyleSheet(href) {
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.href = href;
  document.head.append(link);
}

function boundsOf(collection) {
  let [w, s, e, n] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const f of collection.features)
    for (const ring of f.geometry.coordinates)
      for (const [lon, lat] of ring) {
        w = Math.min(w, lon);
        s = Math.min(s, lat);
        e = Math.max(e, lon);
        n = Math.max(n, lat);
      }
  return [
    [w, s],
    [e, n],
  ];
}

let map;

/** Resolves with the time of the next frame at which the map is at rest with every source loaded. */
function nextIdle() {
  return new Promise((done) => {
    const check = () => {
      if (!LAYOUT_SOURCES.every((id) => map.isSourceLoaded(id))) return;
      map.off("idle", check);
      done(performance.now());
    };
    map.on("idle", check);
  });
}

async function start() {
  addStyleSheet(new URL("maplibre/maplibre-gl.css", base).href);
  const container = document.createElement("div");
  container.style.cssText = `position:absolute;left:0;top:0;width:${width}px;height:${height}px`;
  document.body.append(container);
  const boundaries = await (await fetch(new URL("boundaries.json", base))).json();
  map = new MapLibreMap({
    container,
    // The map view's address of its style: the page's own copy of the style file.
    style: new URL("/map-styles/pv-light.json", location.href).href,
    center: [0, 0],
    zoom: 1,
    renderWorldCopies: false,
    attributionControl: false,
  });
  map.on("error", (e) => console.error("[bare]", e.error ?? e));
  await new Promise((done) => map.once("load", done));
  map.getSource("kmz-boundaries").setData(boundaries);
  // The benchmark page shows the cable trench and the arresters: every layer the style hides.
  for (const layer of map.getStyle().layers)
    if (layer.layout?.visibility === "none") map.setLayoutProperty(layer.id, "visibility", "visible");
  map.fitBounds(boundsOf(boundaries), { padding, maxZoom, duration: 0 });
  await nextIdle();
  // As on the benchmark page: a quiet second without another frame.
  for (;;) {
    const again = await Promise.race([nextIdle(), new Promise((done) => setTimeout(() => done(null), 1000))]);
    if (again === null) break;
  }
}

let runs = 0;
window.bench = {
  ready: start(),
  /** Hands MapLibre the layout's GeoJSON files; resolves at the first idle frame with them drawn. */
  run() {
    const longTasks = [];
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longTasks.push([e.startTime, e.duration]);
    });
    if (PerformanceObserver.supportedEntryTypes?.includes("longtask")) observer.observe({ type: "longtask" });
    const freezes = [];
    let beat = performance.now();
    const heartbeat = setInterval(() => {
      const now = performance.now();
      if (now - beat > 50) freezes.push([beat, now - beat]);
      beat = now;
    }, 5);
    runs += 1;
    const idle = nextIdle();
    const started = performance.now();
    for (const id of LAYOUT_SOURCES) map.getSource(id).setData(new URL(`bare/${id}.geojson?sample=${runs}`, base).href);
    return idle.then(
      (at) =>
        new Promise((done) =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              for (const e of observer.takeRecords()) longTasks.push([e.startTime, e.duration]);
              observer.disconnect();
              clearInterval(heartbeat);
              const during = ([s, d]) => s + d > started && s < at;
              done({
                started,
                answered: started,
                pushed: started,
                idle: at,
                longTasks: longTasks.filter(during),
                freezes: freezes.filter(during),
              });
            }, 0),
          ),
        ),
    );
  },
};

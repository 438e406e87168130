import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { validateStyleMin } from "@maplibre/maplibre-gl-style-spec";
import { describe, expect, it } from "vitest";

const load = (name: string) => JSON.parse(readFileSync(resolve(import.meta.dirname, name), "utf8"));
const light = load("pv-light.json");
const dark = load("pv-dark.json");

const SOURCES = [
  "kmz-boundaries",
  "kmz-obstacles",
  "kmz-waters",
  "kmz-line-obstructions",
  "kmz-tables",
  "kmz-icrs",
  "kmz-string-inverters",
  "kmz-dc-cables",
  "kmz-ac-cables",
  "kmz-las",
  "kmz-la-circles",
  "kmz-draw-preview",
  "kmz-draw-vertices",
];

type Row = [
  id: string,
  type: string,
  source: string | null,
  sizes: Record<string, unknown>,
  hidden: boolean,
  light: string,
  dark: string,
];
// Drawing order, bottom first; colours exactly as the files must hold them.
const LAYERS: Row[] = [
  ["canvas-background", "background", null, {}, false, "#f7f6f3", "#17171a"],
  ["boundary-fill", "fill", "kmz-boundaries", {}, false, "rgba(26, 26, 25, 0.02)", "rgba(236, 236, 234, 0.02)"],
  [
    "boundary-outline",
    "line",
    "kmz-boundaries",
    { "line-width": 1.5 },
    false,
    "rgba(26, 26, 25, 0.55)",
    "rgba(236, 236, 234, 0.55)",
  ],
  ["obstacle-fill", "fill", "kmz-obstacles", {}, false, "rgba(26, 26, 25, 0.12)", "rgba(236, 236, 234, 0.10)"],
  [
    "obstacle-outline",
    "line",
    "kmz-obstacles",
    { "line-width": 1 },
    false,
    "rgba(26, 26, 25, 0.32)",
    "rgba(236, 236, 234, 0.32)",
  ],
  ["water-fill", "fill", "kmz-waters", {}, false, "rgba(0, 153, 238, 0.25)", "rgba(0, 153, 238, 0.30)"],
  [
    "water-outline",
    "line",
    "kmz-waters",
    { "line-width": 1.2 },
    false,
    "rgba(0, 119, 204, 0.95)",
    "rgba(0, 153, 238, 0.95)",
  ],
  [
    "line-obstruction",
    "line",
    "kmz-line-obstructions",
    { "line-width": 2, "line-dasharray": [2, 1.5] },
    false,
    "rgba(180, 44, 44, 0.45)",
    "rgba(255, 120, 120, 0.55)",
  ],
  ["tables-fill", "fill", "kmz-tables", {}, false, "rgba(70, 90, 110, 0.30)", "rgba(170, 190, 210, 0.22)"],
  [
    "tables-outline",
    "line",
    "kmz-tables",
    { "line-width": 0.5 },
    false,
    "rgba(70, 90, 110, 0.65)",
    "rgba(170, 190, 210, 0.55)",
  ],
  ["icrs-fill", "fill", "kmz-icrs", {}, false, "rgba(180, 110, 50, 0.55)", "rgba(220, 150, 80, 0.55)"],
  [
    "icrs-outline",
    "line",
    "kmz-icrs",
    { "line-width": 1 },
    false,
    "rgba(120, 70, 30, 0.85)",
    "rgba(255, 180, 100, 0.9)",
  ],
  [
    "dc-cables",
    "line",
    "kmz-dc-cables",
    { "line-width": 0.8 },
    false,
    "rgba(60, 80, 110, 0.70)",
    "rgba(140, 180, 230, 0.70)",
  ],
  [
    "ac-cables",
    "line",
    "kmz-ac-cables",
    { "line-width": 1.2 },
    true,
    "rgba(170, 60, 40, 0.80)",
    "rgba(255, 130, 100, 0.85)",
  ],
  [
    "string-inverters-fill",
    "fill",
    "kmz-string-inverters",
    {},
    false,
    "rgba(95, 50, 135, 0.75)",
    "rgba(180, 140, 240, 0.75)",
  ],
  [
    "string-inverters-outline",
    "line",
    "kmz-string-inverters",
    { "line-width": 0.8 },
    false,
    "rgba(60, 25, 95, 0.92)",
    "rgba(220, 180, 255, 0.95)",
  ],
  ["la-circles-fill", "fill", "kmz-la-circles", {}, true, "rgba(205, 90, 50, 0.10)", "rgba(255, 140, 90, 0.12)"],
  [
    "la-circles-outline",
    "line",
    "kmz-la-circles",
    { "line-width": 0.8 },
    true,
    "rgba(180, 70, 40, 0.30)",
    "rgba(255, 120, 80, 0.35)",
  ],
  ["la-rects-fill", "fill", "kmz-las", {}, true, "rgba(210, 60, 50, 0.85)", "rgba(255, 110, 90, 0.85)"],
  [
    "la-rects-outline",
    "line",
    "kmz-las",
    { "line-width": 1 },
    true,
    "rgba(140, 30, 30, 0.95)",
    "rgba(255, 170, 140, 0.95)",
  ],
  ["draw-preview-fill", "fill", "kmz-draw-preview", {}, false, "rgba(180, 120, 60, 0.18)", "rgba(220, 170, 100, 0.22)"],
  [
    "draw-preview-outline",
    "line",
    "kmz-draw-preview",
    { "line-width": 1.5, "line-dasharray": [2, 2] },
    false,
    "rgba(140, 90, 40, 0.9)",
    "rgba(230, 190, 130, 0.95)",
  ],
  [
    "draw-vertex-point",
    "circle",
    "kmz-draw-vertices",
    { "circle-radius": 4, "circle-stroke-width": 1.5 },
    false,
    "rgba(140, 90, 40, 1)",
    "rgba(230, 190, 130, 1)",
  ],
];
const VERTEX_STROKE = { light: "rgba(255, 255, 255, 0.9)", dark: "rgba(30, 30, 30, 0.9)" };

function expectedLayer([id, type, source, sizes, hidden, lightColour, darkColour]: Row, theme: "light" | "dark") {
  const colour = theme === "light" ? lightColour : darkColour;
  const layer: Record<string, unknown> = { id, type };
  if (source) layer.source = source;
  const layout: Record<string, string> = type === "line" ? { "line-join": "round", "line-cap": "round" } : {};
  if (hidden) layout.visibility = "none";
  if (Object.keys(layout).length > 0) layer.layout = layout;
  const colourProperty = type === "background" ? "background-color" : `${type}-color`;
  layer.paint = {
    [colourProperty]: colour,
    ...sizes,
    ...(type === "circle" ? { "circle-stroke-color": VERTEX_STROKE[theme] } : {}),
  };
  return layer;
}

describe.each([
  ["light", light, "Tessaray Light"],
  ["dark", dark, "Tessaray Dark (preview)"],
] as const)("the %s map style", (theme, style, name) => {
  it("passes the MapLibre style validator", () => {
    expect(validateStyleMin(style)).toEqual([]);
  });

  it("holds exactly the agreed top-level members, name and metadata", () => {
    expect(Object.keys(style).sort()).toEqual(["layers", "metadata", "name", "sources", "version"]);
    expect(style.version).toBe(8);
    expect(style.name).toBe(name);
    expect(Object.keys(style.metadata).sort()).toEqual(["tessaray:purpose", "tessaray:theme"]);
    expect(style.metadata["tessaray:theme"]).toBe(theme);
    expect(style.metadata["tessaray:purpose"]).toMatch(/no basemap/i);
  });

  it("declares the thirteen sources as empty inline GeoJSON with no other options", () => {
    expect(Object.keys(style.sources)).toEqual(SOURCES);
    for (const id of SOURCES) {
      expect(style.sources[id], id).toEqual({ type: "geojson", data: { type: "FeatureCollection", features: [] } });
    }
  });

  it("draws the 23 layers in order with their types, sources, sizes, dashes, colours and visibility", () => {
    expect(style.layers.map((l: { id: string }) => l.id)).toEqual(LAYERS.map((r) => r[0]));
    style.layers.forEach((layer: unknown, i: number) => {
      expect(layer, LAYERS[i][0]).toEqual(expectedLayer(LAYERS[i], theme));
    });
  });
});

describe("the light and dark styles", () => {
  it("differ only in name, theme metadata and colours", () => {
    const strip = (style: { layers: { paint: Record<string, unknown> }[] }) =>
      style.layers.map((l) => ({
        ...l,
        paint: Object.fromEntries(Object.entries(l.paint).filter(([k]) => !k.endsWith("-color"))),
      }));
    expect(strip(dark)).toEqual(strip(light));
    expect(dark.sources).toEqual(light.sources);
  });
});

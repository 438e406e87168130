import type { FeatureCollection } from "geojson";
import { collectionFromPacked, packFeatures } from "../geometry/packedCollection";
import type { MapLabel } from "../view/types";
import type { LngLat, ParsedKmz, Ring } from "../geometry/wire";

// Made-up sites for the preview page: three plots with obstacles, a pond and a power line, and a
// second one-plot site elsewhere to switch to.

const rect = (lon: number, lat: number, w: number, h: number): Ring => [
  [lon, lat],
  [lon + w, lat],
  [lon + w, lat + h],
  [lon, lat + h],
];

export const THREE_PLOTS: ParsedKmz = {
  centroid_lat: 12.905,
  centroid_lon: 77.505,
  boundaries: [
    {
      name: "Plot 1",
      coords: [
        [77.5, 12.9],
        [77.506, 12.9],
        [77.507, 12.906],
        [77.5, 12.907],
      ],
      obstacles: [rect(77.502, 12.902, 0.0008, 0.0006)],
      water_obstacles: [
        [
          [77.504, 12.9035],
          [77.5055, 12.9032],
          [77.5058, 12.9045],
          [77.5042, 12.9048],
          [77.504, 12.9035],
        ],
      ],
      line_obstructions: [
        [
          [77.5, 12.9055],
          [77.507, 12.9035],
        ],
      ],
    },
    {
      name: "Plot 2",
      coords: rect(77.5085, 12.9, 0.005, 0.004),
      obstacles: [
        rect(77.51, 12.9015, 0.0005, 0.0005),
        [
          [77.512, 12.9025],
          [77.5125, 12.9025],
        ],
      ],
      water_obstacles: [],
      line_obstructions: [],
    },
    {
      name: "Plot 3",
      coords: [...rect(77.5085, 12.9055, 0.004, 0.0035), [77.5085, 12.9055]],
      obstacles: [],
      water_obstacles: [rect(77.5105, 12.907, 0.0008, 0.0008)],
      line_obstructions: [],
    },
  ],
};

export const OTHER_SITE: ParsedKmz = {
  centroid_lat: 37.401,
  centroid_lon: -5.99,
  boundaries: [
    {
      name: "Field",
      coords: rect(-5.995, 37.398, 0.01, 0.006),
      obstacles: [],
      water_obstacles: [],
      line_obstructions: [],
    },
  ],
};

const polygons = (rings: Ring[]): FeatureCollection => ({
  type: "FeatureCollection",
  features: rings.map((r, i) => ({
    type: "Feature",
    properties: { index: i },
    geometry: { type: "Polygon", coordinates: [[...r, r[0]]] },
  })),
});
const lines = (paths: LngLat[][]): FeatureCollection => ({
  type: "FeatureCollection",
  features: paths.map((p, i) => ({
    type: "Feature",
    properties: { index: i },
    geometry: { type: "LineString", coordinates: p },
  })),
});
const circle = ([lon, lat]: LngLat, r: number): Ring =>
  Array.from(
    { length: 32 },
    (_, i) => [lon + r * Math.cos((i / 32) * 2 * Math.PI), lat + r * Math.sin((i / 32) * 2 * Math.PI)] as LngLat,
  );

// A small layout on Plot 2 to show the result layers.
const tableRows = Array.from({ length: 6 }, (_, row) =>
  Array.from({ length: 4 }, (_, col) => rect(77.5092 + col * 0.0009, 12.9005 + row * 0.0005, 0.0007, 0.00025)),
).flat();
const icr: LngLat = [77.5129, 12.9033];
const arresters: LngLat[] = [
  [77.5095, 12.9032],
  [77.5115, 12.9012],
];

// A layout reaches the map as the workspace holds a downloaded one: packed, which the renderer's
// worker unpacks (see collectionFromPacked), except the ICRs, which stay plain objects.
const asDownloaded = (collection: FeatureCollection) => collectionFromPacked(packFeatures(collection.features)!);

export const DEMO_LAYOUT = {
  tablesGeoJson: asDownloaded(polygons(tableRows)),
  icrsGeoJson: polygons([rect(icr[0] - 0.0002, icr[1] - 0.0002, 0.0004, 0.0004)]),
  stringInvertersGeoJson: asDownloaded(polygons([rect(77.5128, 12.9008, 0.0002, 0.0002)])),
  dcCablesGeoJson: asDownloaded(
    lines([
      [
        [77.5095, 12.9008],
        [77.5129, 12.9009],
      ],
    ]),
  ),
  acCablesGeoJson: asDownloaded(lines([[[77.5129, 12.901], icr]])),
  lasGeoJson: asDownloaded(polygons(arresters.map(([lon, lat]) => rect(lon - 0.00005, lat - 0.00005, 0.0001, 0.0001)))),
  laCirclesGeoJson: asDownloaded(polygons(arresters.map((p) => circle(p, 0.0009)))),
};
export const DEMO_ICR_LABELS: MapLabel[] = [{ position: icr, text: "ICR-1" }];
export const DEMO_LA_LABELS: MapLabel[] = arresters.map((position, i) => ({ position, text: `LA-${i + 1}` }));

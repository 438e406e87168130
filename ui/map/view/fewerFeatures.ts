// The renderer copies a source's data to its worker object by object, and every GeoJSON feature
// costs it a feature, a geometry and a properties object with their keys: for a layout of 30,000
// tables and 60,000 cable runs that copy held the window for over a second. The canvas styles
// neither filter nor colour by property and nothing queries the drawn features, so consecutive
// features of one kind can be drawn as one multi-part feature: the same shapes at less than half
// the copying. Parts are grouped in runs of consecutive features (neighbours on the ground in the
// layout's order), not all in one, so the renderer's tiler still skips whole groups outside a tile.

import type { Feature, FeatureCollection, Geometry, Position } from "geojson";

/** Features per multi-part feature. */
export const PARTS_PER_FEATURE = 256;

type Kind = "MultiPolygon" | "MultiLineString" | "MultiPoint";

/** The parts a feature adds to a multi-part feature of its kind, or null to keep it as it is. */
function partsOf(geometry: Geometry | null): { kind: Kind; parts: Position[][][] | Position[][] | Position[] } | null {
  switch (geometry?.type) {
    case "Polygon":
      return { kind: "MultiPolygon", parts: [geometry.coordinates] };
    case "MultiPolygon":
      return { kind: "MultiPolygon", parts: geometry.coordinates };
    case "LineString":
      return { kind: "MultiLineString", parts: [geometry.coordinates] };
    case "MultiLineString":
      return { kind: "MultiLineString", parts: geometry.coordinates };
    case "Point":
      return { kind: "MultiPoint", parts: [geometry.coordinates] };
    case "MultiPoint":
      return { kind: "MultiPoint", parts: geometry.coordinates };
    default:
      return null;
  }
}

const grouped = new WeakMap<FeatureCollection, FeatureCollection>();

/**
 * The same shapes as `collection` in fewer features (see above); computed once per collection.
 * Collections of at most PARTS_PER_FEATURE features are returned as they are.
 */
export function withFewerFeatures(collection: FeatureCollection): FeatureCollection {
  if (collection.features.length <= PARTS_PER_FEATURE) return collection;
  let out = grouped.get(collection);
  if (out) return out;
  const features: Feature[] = [];
  let open: { kind: Kind; parts: unknown[]; count: number } | null = null;
  for (const feature of collection.features) {
    const found = partsOf(feature.geometry);
    if (!found) {
      features.push(feature);
      open = null;
      continue;
    }
    if (!open || open.kind !== found.kind || open.count === PARTS_PER_FEATURE) {
      open = { kind: found.kind, parts: [], count: 0 };
      features.push({
        type: "Feature",
        properties: {},
        geometry: { type: open.kind, coordinates: open.parts } as Geometry,
      });
    }
    for (const part of found.parts) open.parts.push(part);
    open.count += 1;
  }
  out = { type: "FeatureCollection", features };
  grouped.set(collection, out);
  return out;
}

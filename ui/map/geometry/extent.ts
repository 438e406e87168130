import type { FeatureCollection, Geometry, Position } from "geojson";

/** [minLon, minLat, maxLon, maxLat] */
export type Extent = [number, number, number, number];

function positionsOf(g: Geometry | null): Position[] {
  if (!g) return [];
  switch (g.type) {
    case "Point":
      return [g.coordinates];
    case "MultiPoint":
    case "LineString":
      return g.coordinates;
    case "MultiLineString":
    case "Polygon":
      return g.coordinates.flat();
    case "MultiPolygon":
      return g.coordinates.flat(2);
    case "GeometryCollection":
      return g.geometries.flatMap(positionsOf);
    default:
      return [];
  }
}

/** The bounding box of every position of every feature, or null when there is none. */
export function boundingBox(fc: FeatureCollection | null | undefined): Extent | null {
  let box: Extent | null = null;
  for (const f of fc?.features ?? []) {
    for (const [lon, lat] of positionsOf(f.geometry)) {
      if (!box) box = [lon, lat, lon, lat];
      else {
        if (lon < box[0]) box[0] = lon;
        if (lat < box[1]) box[1] = lat;
        if (lon > box[2]) box[2] = lon;
        if (lat > box[3]) box[3] = lat;
      }
    }
  }
  return box;
}

/** Identifies an extent: its four numbers in their shortest decimal form, joined with commas. */
export function extentKey(box: Extent): string {
  return box.map(String).join(",");
}

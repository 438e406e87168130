import type { Feature, FeatureCollection, LineString, Polygon } from "geojson";
import type { LngLat, ParsedKmz, Ring } from "./wire";

/** A project's site geometry as the map draws it, with the counts the status bar shows. */
export interface ProjectGeometry {
  boundaries: FeatureCollection<Polygon>;
  obstacles: FeatureCollection<Polygon>;
  waters: FeatureCollection<Polygon>;
  lineObstructions: FeatureCollection<LineString>;
  counts: { boundaries: number; obstacles: number; waters: number; lines: number };
  centroid: { lat: number; lon: number };
}

const pair = (p: readonly number[]): LngLat => [p[0], p[1]];

/**
 * Closes a ring for drawing: fewer than 3 positions give an empty ring, a ring whose first and last
 * positions are equal is kept, any other ring gets its first position appended.
 */
export function closeRing(ring: readonly (readonly number[])[]): Ring {
  if (ring.length < 3) return [];
  const positions = ring.map(pair);
  const first = positions[0];
  const last = positions[positions.length - 1];
  if (first[0] === last[0] && first[1] === last[1]) return positions;
  return [...positions, first];
}

function polygon<P>(ring: Ring, properties: P): Feature<Polygon, P> {
  return { type: "Feature", properties, geometry: { type: "Polygon", coordinates: [ring] } };
}

const collection = <G extends Polygon | LineString>(features: Feature<G>[]): FeatureCollection<G> => ({
  type: "FeatureCollection",
  features,
});

/**
 * Turns the parsed KMZ into the four collections of the site layers. A closed ring needs 4 positions
 * to become a polygon and a polyline 2 to become a line; the counts take every list entry, also the
 * ones too short to draw.
 */
export function buildProjectGeometry(parsed: ParsedKmz): ProjectGeometry {
  const boundaries: Feature<Polygon>[] = [];
  const obstacles: Feature<Polygon>[] = [];
  const waters: Feature<Polygon>[] = [];
  const lines: Feature<LineString>[] = [];
  const counts = { boundaries: parsed.boundaries.length, obstacles: 0, waters: 0, lines: 0 };

  for (const b of parsed.boundaries) {
    const outer = closeRing(b.coords);
    if (outer.length >= 4) boundaries.push(polygon(outer, { boundary: b.name }));

    b.obstacles.forEach((r, index) => {
      const ring = closeRing(r);
      if (ring.length >= 4) obstacles.push(polygon(ring, { boundary: b.name, index }));
    });
    b.water_obstacles.forEach((r, index) => {
      const ring = closeRing(r);
      if (ring.length >= 4) waters.push(polygon(ring, { boundary: b.name, index }));
    });
    b.line_obstructions.forEach((l, index) => {
      if (l.length >= 2) {
        lines.push({
          type: "Feature",
          properties: { boundary: b.name, index },
          geometry: { type: "LineString", coordinates: l.map(pair) },
        });
      }
    });
    counts.obstacles += b.obstacles.length;
    counts.waters += b.water_obstacles.length;
    counts.lines += b.line_obstructions.length;
  }

  return {
    boundaries: collection(boundaries),
    obstacles: collection(obstacles),
    waters: collection(waters),
    lineObstructions: collection(lines),
    counts,
    centroid: { lat: parsed.centroid_lat, lon: parsed.centroid_lon },
  };
}

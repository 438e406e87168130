// A site drawn small, north up: the thumbnail outline of the projects table and the settings page's
// sketch. Longitudes and latitudes map straight to the picture's x and y.
import type { BoundaryGeometry, ParsedKmz } from "../../core/schemas/projects";

type Position = readonly number[];
type Ring = readonly Position[];

export interface OutlineView {
  viewBox: string;
  /** Maps a ring to an SVG path ("M x y L …"), closed with Z when `close`. */
  path: (ring: Ring, close?: boolean) => string;
}

const SPAN = 1000;

/** The view of the rings' bounding box, the longer side 1000 units, padded by `pad` of 1000. */
export function outlineView(rings: readonly Ring[], pad: number): OutlineView | null {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const ring of rings) {
    for (const p of ring) {
      minX = Math.min(minX, p[0]!);
      maxX = Math.max(maxX, p[0]!);
      minY = Math.min(minY, p[1]!);
      maxY = Math.max(maxY, p[1]!);
    }
  }
  if (minX === Infinity) return null;
  const width = maxX - minX || 1e-9;
  const height = maxY - minY || 1e-9;
  const scale = SPAN / Math.max(width, height);
  const margin = pad * SPAN;
  const viewBox = [-margin, -margin, width * scale + 2 * margin, height * scale + 2 * margin]
    .map((n) => +n.toFixed(3))
    .join(" ");
  const point = (p: Position) => `${((p[0]! - minX) * scale).toFixed(1)} ${((maxY - p[1]!) * scale).toFixed(1)}`;
  return {
    viewBox,
    path: (ring, close = true) => (ring.length ? `M${ring.map(point).join("L")}${close ? "Z" : ""}` : ""),
  };
}

/** Every ring of a boundary geometry, a MultiPolygon's polygons flattened. */
export function geometryRings(geometry: BoundaryGeometry): Ring[] {
  return geometry.type === "Polygon" ? geometry.coordinates : geometry.coordinates.flat();
}

/** Every ring and line of a parsed site, for the sketch's extent. */
export function siteRings(parsed: ParsedKmz): Ring[] {
  return parsed.boundaries.flatMap((b) => [b.coords, ...b.obstacles, ...b.water_obstacles, ...b.line_obstructions]);
}

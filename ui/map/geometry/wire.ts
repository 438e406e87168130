// The site geometry as the cloud API delivers it (the parsed KMZ of a project). The wire schemas of
// the core validate it; these local shapes keep the map free of that dependency.

/** Longitude then latitude, WGS 84 degrees. */
export type LngLat = [number, number];
export type Ring = LngLat[];

export interface ParsedBoundary {
  name: string;
  /** The outer ring; may arrive open or closed. */
  coords: Ring;
  obstacles: Ring[];
  water_obstacles: Ring[];
  line_obstructions: LngLat[][];
}

export interface ParsedKmz {
  boundaries: ParsedBoundary[];
  centroid_lat: number;
  centroid_lon: number;
}

export type BoundaryGeometry =
  { type: "Polygon"; coordinates: Ring[] } | { type: "MultiPolygon"; coordinates: Ring[][] };

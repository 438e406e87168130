// The map collections and labels of a layout result: one linear pass over each list of each plot,
// pairing geometry entry i with record i of the aligned list.
import type { Feature, FeatureCollection, Geometry, GeoJsonProperties } from "geojson";
import type { MapLabel } from "../../map/view/types";
import type { LngLat } from "../../map/geometry/wire";
import { list, plotsOf, type LayoutDocument, type LayoutPlot } from "./document";

export interface LayoutGeometry {
  tables: FeatureCollection;
  icrs: FeatureCollection;
  stringInverters: FeatureCollection;
  dcCables: FeatureCollection;
  acCables: FeatureCollection;
  las: FeatureCollection;
  laCircles: FeatureCollection;
  icrLabels: MapLabel[];
  laLabels: MapLabel[];
}

/**
 * Where a ring's label goes: the mean of its first four positions (all of them when fewer); null
 * when that is no place (an empty ring, positions that are not numbers), and the label is left out.
 */
export function labelPosition(ring: readonly LngLat[]): LngLat | null {
  const head = ring.slice(0, 4);
  let lng = 0;
  let lat = 0;
  for (const position of head) {
    const [x, y] = Array.isArray(position) ? position : [NaN, NaN];
    lng += x;
    lat += y;
  }
  const at: LngLat = [lng / head.length, lat / head.length];
  return Number.isFinite(at[0]) && Number.isFinite(at[1]) ? at : null;
}

function addLabel(labels: MapLabel[], ring: LngLat[], text: string): void {
  const position = labelPosition(ring);
  if (position) labels.push({ position, text });
}

type Shape = "ring" | "line";

interface Walk<R> {
  geometry: readonly (LngLat[] | null | undefined)[] | undefined;
  records: readonly (R | null | undefined)[] | undefined;
  shape: Shape;
  properties: (record: R, i: number) => GeoJsonProperties;
  /** Called for each feature produced, with its geometry entry and record. */
  produced?: (coords: LngLat[], record: R) => void;
}

function walk<R>(out: Feature[], w: Walk<R>): void {
  const geometry = list(w.geometry);
  const records = list(w.records);
  for (let i = 0; i < geometry.length; i++) {
    const coords = geometry[i];
    const record = records[i];
    if (!Array.isArray(coords) || record === null || record === undefined) continue;
    if (w.shape === "line" && coords.length < 2) continue;
    const g: Geometry =
      w.shape === "ring" ? { type: "Polygon", coordinates: [coords] } : { type: "LineString", coordinates: coords };
    out.push({ type: "Feature", geometry: g, properties: w.properties(record, i) });
    w.produced?.(coords, record);
  }
}

const collection = (features: Feature[]): FeatureCollection => ({ type: "FeatureCollection", features });

/** Derives the seven collections and two label lists of a document. */
export function deriveLayoutGeometry(doc: LayoutDocument): LayoutGeometry {
  const tables: Feature[] = [];
  const icrs: Feature[] = [];
  const stringInverters: Feature[] = [];
  const dcCables: Feature[] = [];
  const acCables: Feature[] = [];
  const las: Feature[] = [];
  const laCircles: Feature[] = [];
  const icrLabels: MapLabel[] = [];
  const laLabels: MapLabel[] = [];

  for (const plot of plotsOf(doc) as LayoutPlot[]) {
    const boundary = plot.boundary_name;
    walk(tables, {
      geometry: plot.placed_tables_wgs84,
      records: plot.placed_tables,
      shape: "ring",
      properties: (r) => ({ boundary, row: r.row_index, col: r.col_index }),
    });
    walk(icrs, {
      geometry: plot.placed_icrs_wgs84,
      records: plot.placed_icrs,
      shape: "ring",
      properties: (r, i) => ({ boundary, index: r.index, array_index: i }),
      produced: (ring, r) => addLabel(icrLabels, ring, `ICR-${r.index}`),
    });
    walk(stringInverters, {
      geometry: plot.placed_string_inverters_wgs84,
      records: plot.placed_string_inverters,
      shape: "ring",
      properties: (r) => ({ boundary, index: r.index, capacity_kwp: r.capacity_kwp }),
    });
    walk(dcCables, {
      geometry: plot.dc_cable_runs_wgs84,
      records: plot.dc_cable_runs,
      shape: "line",
      properties: (r) => ({ boundary, index: r.index, length_m: r.length_m }),
    });
    walk(acCables, {
      geometry: plot.ac_cable_runs_wgs84,
      records: plot.ac_cable_runs,
      shape: "line",
      properties: (r) => ({ boundary, index: r.index, length_m: r.length_m }),
    });
    walk(las, {
      geometry: plot.placed_las_wgs84,
      records: plot.placed_las,
      shape: "ring",
      properties: (r) => ({ boundary, index: r.index, radius: r.radius }),
      produced: (ring, r) => addLabel(laLabels, ring, `LA-${r.index}`),
    });
    walk(laCircles, {
      geometry: plot.placed_las_circles_wgs84,
      records: plot.placed_las,
      shape: "ring",
      properties: (r) => ({ boundary, index: r.index, radius: r.radius }),
    });
  }

  return {
    tables: collection(tables),
    icrs: collection(icrs),
    stringInverters: collection(stringInverters),
    dcCables: collection(dcCables),
    acCables: collection(acCables),
    las: collection(las),
    laCircles: collection(laCircles),
    icrLabels,
    laLabels,
  };
}

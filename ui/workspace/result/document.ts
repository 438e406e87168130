// The layout result document as the client reads it: one entry per plot, in document order. Only
// the outer array is checked; members are read defensively, so a missing or mistyped member counts
// as absent (0 for figures, no features for geometry).
import type { LngLat } from "../../map/geometry/wire";

export type Ring = LngLat[];

export interface IndexedRecord {
  index?: number;
}

/** One plot of the layout result. */
export interface LayoutPlot {
  boundary_name?: string;
  design_type?: string;
  placed_tables?: ({ row_index?: number; col_index?: number } | null)[];
  placed_tables_wgs84?: (Ring | null)[];
  placed_icrs?: (IndexedRecord | null)[];
  placed_icrs_wgs84?: (Ring | null)[];
  placed_string_inverters?: ((IndexedRecord & { capacity_kwp?: number }) | null)[];
  placed_string_inverters_wgs84?: (Ring | null)[];
  dc_cable_runs?: ((IndexedRecord & { length_m?: number }) | null)[];
  dc_cable_runs_wgs84?: (LngLat[] | null)[];
  ac_cable_runs?: ((IndexedRecord & { length_m?: number }) | null)[];
  ac_cable_runs_wgs84?: (LngLat[] | null)[];
  placed_las?: ((IndexedRecord & { radius?: number }) | null)[];
  placed_las_wgs84?: (Ring | null)[];
  placed_las_circles_wgs84?: (Ring | null)[];
  total_capacity_mwp?: number;
  total_area_m2?: number;
  net_layout_area_m2?: number;
  total_modules?: number;
  num_string_inverters?: number;
  num_central_inverters?: number;
  num_las?: number;
  total_dc_cable_m?: number;
  total_ac_cable_m?: number;
  total_ac_cable_trench_m?: number;
  plant_ac_capacity_mw?: number;
  inverter_capacity_kwp?: number;
  central_inverter_capacity_kwp?: number;
  row_pitch_m?: number;
  tilt_angle_deg?: number;
  /** The string sizing check of the run (the same in every plot). */
  string_sizing?: { status?: string; message?: string; broken?: ({ message?: string } | null)[] } | null;
}

/** The whole document: a JSON array of plots (its elements are not checked). */
export type LayoutDocument = readonly LayoutPlot[];

/** A number member, or 0 when it is missing or not a finite number. */
export function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** A list member, or an empty list when it is missing or not a list. */
export function list<T>(value: readonly T[] | null | undefined): readonly T[] {
  return Array.isArray(value) ? value : [];
}

/** The plots of the document; an element that is not an object is read as an empty plot. */
export function plotsOf(doc: LayoutDocument): LayoutPlot[] {
  return doc.map((p) => (typeof p === "object" && p !== null && !Array.isArray(p) ? p : {}));
}

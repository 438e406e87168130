// The plant summary of a layout result and the layer flags it offers. Pitch, tilt, the unit
// inverter capacities and the mounting come from the first plot; every other figure is a sum.
import { list, num, plotsOf, type LayoutDocument } from "./document";

/** Square metres to acres, with the factor the figures have always been computed with. */
export const ACRES_PER_SQUARE_METRE = 0.000247105;

export type Mounting = "fixed_tilt" | "single_axis_tracker" | (string & {});
export type Topology = "STRING" | "CENTRAL";

export interface PlantSummary {
  totalMwp: number;
  totalTables: number;
  totalIcrs: number;
  totalAreaAcres: number;
  totalUsedAreaAcres: number;
  rowPitchM: number;
  tiltAngleDeg: number;
  totalModules: number;
  totalStringInverters: number;
  totalCentralInverters: number;
  totalLas: number;
  totalDcCableM: number;
  totalAcCableM: number;
  totalAcCableTrenchM: number;
  totalInverterCapacityKwp: number;
  totalCentralInverterCapacityKwp: number;
  plantAcCapacityMw: number;
  dcAcRatio: number;
  topology: Topology;
  mounting: Mounting;
}

export interface LayoutFlags {
  /** A document is loaded and has at least one plot. */
  hasLayoutResult: boolean;
  /** Some plot has a non-empty `ac_cable_runs`. */
  hasCables: boolean;
  /** Some plot has `num_las` above 0. */
  hasLas: boolean;
}

export const NO_LAYOUT: LayoutFlags = { hasLayoutResult: false, hasCables: false, hasLas: false };

/** The plant summary, or null for a document without plots. */
export function summarisePlant(doc: LayoutDocument): PlantSummary | null {
  const plots = plotsOf(doc);
  if (plots.length === 0) return null;
  const sum = (pick: (p: (typeof plots)[number]) => unknown) => plots.reduce((acc, p) => acc + num(pick(p)), 0);
  const first = plots[0];
  const totalMwp = sum((p) => p.total_capacity_mwp);
  const plantAcCapacityMw = sum((p) => p.plant_ac_capacity_mw);
  return {
    totalMwp,
    totalTables: plots.reduce((acc, p) => acc + list(p.placed_tables).length, 0),
    totalIcrs: plots.reduce((acc, p) => acc + list(p.placed_icrs).length, 0),
    totalAreaAcres: sum((p) => p.total_area_m2) * ACRES_PER_SQUARE_METRE,
    totalUsedAreaAcres: sum((p) => p.net_layout_area_m2) * ACRES_PER_SQUARE_METRE,
    rowPitchM: num(first.row_pitch_m),
    tiltAngleDeg: num(first.tilt_angle_deg),
    totalModules: sum((p) => p.total_modules),
    totalStringInverters: sum((p) => p.num_string_inverters),
    totalCentralInverters: sum((p) => p.num_central_inverters),
    totalLas: sum((p) => p.num_las),
    totalDcCableM: sum((p) => p.total_dc_cable_m),
    totalAcCableM: sum((p) => p.total_ac_cable_m),
    totalAcCableTrenchM: sum((p) => p.total_ac_cable_trench_m),
    totalInverterCapacityKwp: num(first.inverter_capacity_kwp),
    totalCentralInverterCapacityKwp: num(first.central_inverter_capacity_kwp),
    plantAcCapacityMw,
    dcAcRatio: plantAcCapacityMw > 0 ? totalMwp / plantAcCapacityMw : 0,
    topology: plots.some((p) => num(p.num_central_inverters) > 0) ? "CENTRAL" : "STRING",
    mounting: typeof first.design_type === "string" ? first.design_type : "fixed_tilt",
  };
}

export function layoutFlags(doc: LayoutDocument | null | undefined): LayoutFlags {
  if (!doc) return NO_LAYOUT;
  const plots = plotsOf(doc);
  return {
    hasLayoutResult: plots.length > 0,
    hasCables: plots.some((p) => list(p.ac_cable_runs).length > 0),
    hasLas: plots.some((p) => num(p.num_las) > 0),
  };
}

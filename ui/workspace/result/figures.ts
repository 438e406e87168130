// The figures of a plant summary as the outputs panel shows them: the header strip and the Plant
// geometry tab, with their labels, roundings and units.
import type { Mounting, PlantSummary, Topology } from "./summary";

export interface Figure {
  label: string;
  /** The value's text, or null when there is no summary. */
  value: string | null;
  /** Width in pixels of the pulsing placeholder shown while a run is in progress. */
  placeholderWidth: number;
}

/** A count, rounded and grouped in the user's locale. */
export const countText = (n: number, locale?: string) => Math.round(n).toLocaleString(locale);
const fixed = (n: number, digits: number) => n.toFixed(digits);

/** The header strip's figures, left to right. Without a summary every value is null. */
export function summaryFigures(
  summary: PlantSummary | null,
  mounting: Mounting,
  topology: Topology,
  locale?: string,
): Figure[] {
  const count = (pick: (s: PlantSummary) => number) => (summary ? countText(pick(summary), locale) : null);
  const figures: Figure[] = [
    { label: "MWp", value: summary ? fixed(summary.totalMwp, 2) : null, placeholderWidth: 48 },
    {
      label: mounting === "single_axis_tracker" ? "Trackers" : "Tables",
      value: count((s) => s.totalTables),
      placeholderWidth: 40,
    },
    { label: "ICRs", value: count((s) => s.totalIcrs), placeholderWidth: 28 },
    { label: "Modules", value: count((s) => s.totalModules), placeholderWidth: 56 },
  ];
  if (topology === "CENTRAL") {
    figures.push({ label: "SMBs", value: count((s) => s.totalStringInverters), placeholderWidth: 32 });
    figures.push({ label: "C. Inv.", value: count((s) => s.totalCentralInverters), placeholderWidth: 28 });
  } else {
    figures.push({ label: "Inverters", value: count((s) => s.totalStringInverters), placeholderWidth: 36 });
  }
  figures.push({ label: "LAs", value: count((s) => s.totalLas), placeholderWidth: 32 });
  return figures;
}

/** A length: kilometres with 2 decimals from 1000 m, else whole metres. */
export function lengthText(metres: number): { value: string; unit: "km" | "m" } {
  return metres >= 1000
    ? { value: fixed(metres / 1000, 2), unit: "km" }
    : { value: fixed(Math.round(metres), 0), unit: "m" };
}

export interface GeometryRow {
  label: string;
  value: string;
  unit: string;
}

/** The Plant geometry tab's rows, in order; rows whose condition fails are left out. */
export function plantGeometryRows(s: PlantSummary): GeometryRow[] {
  const tracker = s.mounting === "single_axis_tracker";
  const central = s.topology === "CENTRAL";
  const rows: (GeometryRow | null)[] = [
    { label: "Plant area", value: fixed(s.totalAreaAcres, 2), unit: "acres" },
    { label: tracker ? "Max rotation angle (±)" : "Tilt angle", value: fixed(s.tiltAngleDeg, 1), unit: "°" },
    { label: "Used area", value: fixed(s.totalUsedAreaAcres, 2), unit: "acres" },
    central && s.totalCentralInverterCapacityKwp > 0
      ? { label: "Central inv. capacity", value: fixed(s.totalCentralInverterCapacityKwp, 2), unit: "kWp" }
      : null,
    !central && s.totalInverterCapacityKwp > 0
      ? { label: "Inverter capacity", value: fixed(s.totalInverterCapacityKwp, 2), unit: "kWp" }
      : null,
    s.totalDcCableM > 0 ? { label: "String DC cable length", ...lengthText(s.totalDcCableM) } : null,
    { label: tracker ? "E-W pitch" : "Row pitch", value: fixed(s.rowPitchM, 2), unit: "m" },
    s.totalAcCableM > 0
      ? { label: central ? "DC cable length (SMB → Central Inv.)" : "AC cable length", ...lengthText(s.totalAcCableM) }
      : null,
    s.totalAcCableTrenchM > 0
      ? {
          label: central ? "DC cable trench length (SMB → Central Inv.)" : "AC cable trench length",
          ...lengthText(s.totalAcCableTrenchM),
        }
      : null,
    s.plantAcCapacityMw > 0 ? { label: "AC capacity", value: fixed(s.plantAcCapacityMw, 2), unit: "MW" } : null,
    s.dcAcRatio > 0 ? { label: "DC/AC ratio", value: fixed(s.dcAcRatio, 2), unit: "" } : null,
  ];
  return rows.filter((r): r is GeometryRow => r !== null);
}

// The figures the Compare runs view puts side by side: read from a run's layout and energy results
// (or given by a sweep's variant), the rows with their units and roundings, and which value of a
// row is the best.
import type { VariantFigures } from "../../core/schemas/projects";
import type { EnergyResult } from "../energy/download";
import type { PlantSummary } from "../result/summary";

/**
 * The same members as a sweep variant's figures. Energy figures are null without an energy result;
 * a run's GCR comes from its energy result too, so it is null without one.
 */
export type RunFigures = Omit<VariantFigures, "gcr"> & { gcr: number | null };

/** A finite number, else null. */
const finite = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/**
 * The ground coverage ratio of the plant: the plots' ratios (as the energy result records them)
 * weighted by their capacity, or null without an energy result that records them.
 */
export function plantGcr(energy: EnergyResult | null): number | null {
  const plots = (energy as { per_plot?: unknown } | null)?.per_plot;
  if (!Array.isArray(plots)) return null;
  let weighted = 0;
  let weights = 0;
  for (const plot of plots as { capacity_kwp?: unknown; rows?: { gcr?: unknown } }[]) {
    const gcr = finite(plot?.rows?.gcr);
    const kwp = finite(plot?.capacity_kwp);
    if (gcr === null || kwp === null || kwp <= 0) continue;
    weighted += gcr * kwp;
    weights += kwp;
  }
  return weights > 0 ? weighted / weights : null;
}

/** A run's figures from its plant summary and, when it has one, its energy result. */
export function runFigures(summary: PlantSummary, energy: EnergyResult | null): RunFigures {
  return {
    mwpDc: summary.totalMwp,
    mwAc: summary.plantAcCapacityMw,
    tables: summary.totalTables,
    gcr: plantGcr(energy),
    year1EnergyKwh: energy ? finite(energy.year_1_energy_kwh) : null,
    specificYieldKwhPerKwp: energy ? finite(energy.annual_specific_yield_kwh_kwp) : null,
    performanceRatio: energy ? finite(energy.performance_ratio) : null,
    dcCableM: summary.totalDcCableM,
    acCableM: summary.totalAcCableM,
  };
}

export type Better = "higher" | "lower";

export interface FigureRow {
  key: keyof RunFigures;
  label: string;
  /** Which way the best value lies, in words the row heading shows. */
  better: Better;
  /** Why, where it is not plain from the figure itself. */
  note?: string;
  /** The value as the cell shows it (the best is chosen among values rounded the same way). */
  digits: number;
  text: (value: number, locale?: string) => string;
  /** The value in the unit and rounding shown, for choosing the best. */
  shown: (value: number) => number;
}

const grouped = (digits: number) => (value: number, locale?: string) =>
  value.toLocaleString(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits });

function row(
  key: keyof RunFigures,
  label: string,
  better: Better,
  digits: number,
  scale = 1,
  note?: string,
): FigureRow {
  const format = grouped(digits);
  return {
    key,
    label,
    better,
    note,
    digits,
    text: (value, locale) => format(value * scale, locale),
    shown: (value) => Number((value * scale).toFixed(digits)),
  };
}

/** The rows of the comparison, top to bottom. */
export const FIGURE_ROWS: readonly FigureRow[] = [
  row("mwpDc", "MWp DC", "higher", 2),
  row("mwAc", "MW AC", "higher", 2),
  row("tables", "Tables", "higher", 0),
  row("gcr", "GCR", "higher", 3, 1, "more of the land used"),
  row("year1EnergyKwh", "Year-1 energy (MWh)", "higher", 0, 1 / 1000),
  row("specificYieldKwhPerKwp", "Specific yield (kWh/kWp)", "higher", 0),
  row("performanceRatio", "PR (%)", "higher", 1, 100),
  row("dcCableM", "DC cable (m)", "lower", 0),
  row("acCableM", "AC cable (m)", "lower", 0),
];

/**
 * A figure's value, or null when the run has none (a missing energy result, an unknown GCR). An AC
 * capacity of 0 is unknown too: the layout records 0 when no inverter of known rating was chosen.
 */
export function figureValue(figures: RunFigures | null, key: keyof RunFigures): number | null {
  const value = figures ? finite(figures[key]) : null;
  return key === "mwAc" && value === 0 ? null : value;
}

/**
 * The columns holding the best value of a row, compared as shown: every column that ties for it.
 * None when fewer than two columns have a value, or when every value is the same.
 */
export function bestColumns(values: readonly (number | null)[], row: Pick<FigureRow, "better" | "shown">): Set<number> {
  const shown = values.map((v) => (v === null ? null : row.shown(v)));
  const present = shown.filter((v): v is number => v !== null);
  if (present.length < 2) return new Set();
  const best = row.better === "higher" ? Math.max(...present) : Math.min(...present);
  if (present.every((v) => v === best)) return new Set();
  return new Set(shown.flatMap((v, i) => (v === best ? [i] : [])));
}

/** A variant's column heading: its varied values, "row_spacing 5 · design_type fixed". */
export function variantHeading(values: Readonly<Record<string, unknown>>): string {
  return Object.entries(values)
    .map(([name, value]) => `${name} ${String(value)}`)
    .join(" · ");
}

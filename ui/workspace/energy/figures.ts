// The texts of the Energy yield tab's figures, chip and chart captions.
import type { EnergyResult } from "./download";

/** "Year-1 energy": GWh / yr from 1,000,000 kWh, else MWh / yr; two decimals. */
export function yearOneEnergy(kwh: number): { value: string; unit: string } {
  return kwh >= 1_000_000
    ? { value: (kwh / 1_000_000).toFixed(2), unit: "GWh / yr" }
    : { value: (kwh / 1000).toFixed(2), unit: "MWh / yr" };
}

export const DEFAULT_EXCEEDANCE_LEVELS: readonly number[] = [50, 75, 90];

function threeLevels(value: unknown): number[] | null {
  if (!Array.isArray(value) || value.length !== 3) return null;
  return value.every((v) => typeof v === "number" && Number.isFinite(v)) ? (value as number[]) : null;
}

/**
 * The three exceedance levels a run's energy figures were computed at, in the order of the result's
 * p50/p75/p90 members: the run's energy parameters, else the levels the result records, else 50, 75
 * and 90.
 */
export function exceedanceLevels(
  params: unknown,
  result?: { p_exceedance_levels?: unknown } | null,
): readonly number[] {
  const energy = (params as { energy?: Record<string, unknown> } | null | undefined)?.energy;
  const fromParams = energy ? threeLevels([energy.p1_exceedance, energy.p2_exceedance, energy.p3_exceedance]) : null;
  return fromParams ?? threeLevels(result?.p_exceedance_levels) ?? DEFAULT_EXCEEDANCE_LEVELS;
}

/** "P90" for 90; a fractional level keeps up to two decimals ("P97.5"). */
export function exceedanceLabel(level: number): string {
  return `P${Number(level.toFixed(2))}`;
}

/** The exceedance boxes: always GWh, two decimals. */
export function exceedanceGwh(kwh: number): string {
  return (kwh / 1_000_000).toFixed(2);
}

export function performanceRatioText(ratio: number): string {
  return `${(ratio * 100).toFixed(1)}%`;
}

export function cufText(pct: number): string {
  return `${pct.toFixed(1)}%`;
}

export function specificYieldText(kwhPerKwp: number): string {
  return `${kwhPerKwp.toFixed(0)} kWh/kWp`;
}

export function irradianceChip(source: string): string {
  switch (source) {
    case "pvgis":
      return "Irradiance: PVGIS";
    case "nasa_power":
      return "Irradiance: NASA POWER (fallback)";
    case "manual":
      return "Irradiance: manual";
    default:
      return "Irradiance: unavailable";
  }
}

export const monthLetters = ["J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"] as const;

/** "peak {largest monthly energy_mwh, no decimals}". */
export function monthlyPeak(result: Pick<EnergyResult, "monthly">): string {
  const peak = result.monthly.reduce((m, x) => Math.max(m, x.energy_mwh), 0);
  return `peak ${peak.toFixed(0)}`;
}

/** "Y1 {first GWh} GWh → Y25 {last GWh} GWh": the last entry, whatever the list's length. */
export function degradationCaption(yearlyMwh: number[]): string {
  const first = yearlyMwh[0] ?? 0;
  const last = yearlyMwh[yearlyMwh.length - 1] ?? 0;
  return `Y1 ${(first / 1000).toFixed(1)} GWh → Y25 ${(last / 1000).toFixed(1)} GWh`;
}

/** Size of the value axes' tick labels, in pixels. */
export const AXIS_TICK_FONT_PX = 11;

/**
 * Width of a value axis wide enough for its longest tick label. The axis rounds its top tick up
 * past the largest value (32,000 MWh may read 40000), so the label is sized for a fifth more.
 */
export function valueAxisWidth(largest: number, decimals: number): number {
  const label = (Math.abs(largest) * 1.2).toFixed(decimals);
  const digitWidth = AXIS_TICK_FONT_PX * 0.62;
  return Math.max(40, Math.ceil(label.length * digitWidth + 12));
}

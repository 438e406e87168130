// Fetching a run's energy result from its signed address and checking it, in this order (the
// first failure wins): the HTTP status, JSON, an object, the required members, then the types of
// the lists and of `site`. The address grants access by itself: no authorisation header is sent.
import { S3DownloadError } from "../../core/api/errors";
import { platformFetch, type FetchLike } from "../../core/shellFetch";

export interface EnergyMonth {
  energy_mwh: number;
  pr_pct: number;
}

export interface EnergyResult {
  plant_capacity_kwp: number;
  irradiance_source: string;
  annual_specific_yield_kwh_kwp: number;
  year_1_energy_kwh: number;
  lifetime_energy_kwh: number;
  p50_year_1_kwh: number;
  p75_year_1_kwh: number;
  p90_year_1_kwh: number;
  cuf_pct: number;
  performance_ratio: number;
  monthly: EnergyMonth[];
  yearly_25yr: number[];
  site: Record<string, unknown>;
  per_plot_capacity_kwp: unknown[];
  /** The three exceedance levels of the p50/p75/p90 members, when the service records them. */
  p_exceedance_levels?: unknown;
}

/** The members the client requires, in the order a missing one is reported. */
export const requiredEnergyKeys = [
  "plant_capacity_kwp",
  "irradiance_source",
  "annual_specific_yield_kwh_kwp",
  "year_1_energy_kwh",
  "lifetime_energy_kwh",
  "p50_year_1_kwh",
  "p75_year_1_kwh",
  "p90_year_1_kwh",
  "cuf_pct",
  "performance_ratio",
  "monthly",
  "yearly_25yr",
  "site",
  "per_plot_capacity_kwp",
] as const;

function fail(message: string): never {
  throw new S3DownloadError("UNEXPECTED", 0, message);
}

/** Checks a parsed energy result. */
export function checkEnergyResult(value: unknown): EnergyResult {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    const got = Array.isArray(value) ? "array" : value === null ? "null" : typeof value;
    fail(`Energy result has unexpected top-level shape: expected an object, got ${got}.`);
  }
  const record = value as Record<string, unknown>;
  const missing = requiredEnergyKeys.filter((k) => !(k in record));
  if (missing.length > 0) fail(`Energy result missing required keys: ${missing.join(", ")}.`);
  if (!Array.isArray(record.monthly)) fail("Energy result 'monthly' is not an array.");
  if (!Array.isArray(record.yearly_25yr)) fail("Energy result 'yearly_25yr' is not an array.");
  if (!Array.isArray(record.per_plot_capacity_kwp)) fail("Energy result 'per_plot_capacity_kwp' is not an array.");
  if (typeof record.site !== "object" || record.site === null || Array.isArray(record.site))
    fail("Energy result 'site' is not an object.");
  return record as unknown as EnergyResult;
}

/** Parses and checks the body text. */
export function parseEnergyResult(text: string): EnergyResult {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (err) {
    fail(`Energy result is not valid JSON: ${err instanceof Error ? err.message : String(err)}`);
  }
  return checkEnergyResult(value);
}

/** Downloads and checks an energy result; a non-2xx answer carries its status. */
export async function downloadEnergyResult(url: string, fetchImpl: FetchLike = platformFetch()): Promise<EnergyResult> {
  const response = await fetchImpl(url, { method: "GET" });
  if (!response.ok) {
    const kind = response.status === 403 ? "EXPIRED_URL" : "UNEXPECTED";
    throw new S3DownloadError(kind, response.status, `Energy result download failed: HTTP ${response.status}`);
  }
  return parseEnergyResult(await response.text());
}

// The layout parameters a run is generated from, with the energy-model assumptions in `energy`.
// One zod schema validates the form on every change, what is sent with a run, and the params a
// stored run hands back. Members keep the engine's order; unknown members are dropped except
// inside `module`, which the engine may extend. Numbers must be finite (zod refuses NaN and
// infinities), so an emptied numeric field, which the form holds as NaN, is invalid.
import { z } from "zod";
import { WeatherCsv } from "../../core/schemas/weather";

const num = (min: number, max: number) => z.number().min(min).max(max);
const int = (min: number, max: number) => z.number().int().min(min).max(max);
/** A member an older run may lack: it takes `fallback` then. */
const withFallback = <T extends z.ZodType>(schema: T, fallback: z.output<T>) => schema.default(fallback as never);

export const DESIGN_TYPES = ["fixed_tilt", "single_axis_tracker"] as const;
export const DESIGN_MODES = ["string_inverter", "central_inverter"] as const;
export const ORIENTATIONS = ["portrait", "landscape"] as const;
export const SANDIA_MOUNTING_TYPES = [
  "open_rack_glass_polymer",
  "open_rack_glass_glass",
  "close_mount_glass_glass",
  "insulated_back_glass_polymer",
] as const;
export const WEATHER_SOURCES = ["pvgis_api", "pvgis_file"] as const;

export type DesignType = (typeof DESIGN_TYPES)[number];
export type DesignMode = (typeof DESIGN_MODES)[number];
export type Orientation = (typeof ORIENTATIONS)[number];
export type SandiaMountingType = (typeof SANDIA_MOUNTING_TYPES)[number];

/** Range and input step of each numeric energy member; the form puts them on the inputs. */
export const ENERGY_LIMITS = {
  inverter_efficiency_pct: { min: 80, max: 100, step: undefined },
  dc_cable_loss_pct: { min: 0, max: 20, step: 0.1 },
  ac_cable_loss_pct: { min: 0, max: 20, step: 0.1 },
  soiling_loss_pct: { min: 0, max: 20, step: 0.1 },
  temperature_loss_pct: { min: 0, max: 20, step: 0.01 },
  mismatch_loss_pct: { min: 0, max: 10, step: 0.1 },
  shading_loss_pct: { min: 0, max: 20, step: 0.1 },
  availability_pct: { min: 50, max: 100, step: 0.1 },
  transformer_loss_pct: { min: 0, max: 10, step: 0.1 },
  other_loss_pct: { min: 0, max: 10, step: 0.1 },
  first_year_degradation_pct: { min: 0, max: 10, step: 0.1 },
  annual_degradation_pct: { min: 0, max: 5, step: 0.01 },
  plant_lifetime_years: { min: 1, max: 50, step: 1 },
  combined_uncertainty_pct: { min: 0.1, max: 30, step: 0.1 },
  p1_exceedance: { min: 1, max: 99, step: 1 },
  p2_exceedance: { min: 1, max: 99, step: 1 },
  p3_exceedance: { min: 1, max: 99, step: 1 },
  ambient_temp_avg_c: { min: -10, max: 55, step: 0.1 },
  sandia_wind_speed_m_s: { min: 0.5, max: 15, step: 0.1 },
  mu_pmpp_pct_per_c: { min: -1, max: 0, step: undefined },
  inverter_pnom_kw: { min: 0, max: 5000, step: undefined },
  ground_albedo: { min: 0.05, max: 0.8, step: 0.01 },
} as const satisfies Record<string, { min: number; max: number; step: number | undefined }>;

export type EnergyNumberMember = keyof typeof ENERGY_LIMITS;

const energyNum = (member: EnergyNumberMember) => {
  const { min, max } = ENERGY_LIMITS[member];
  return (member === "plant_lifetime_years" ? int(min, max) : num(min, max)).optional();
};

/** Every member may be absent; an absent member is simply not part of the object. */
export const energyParamsSchema = z.object({
  inverter_efficiency_pct: energyNum("inverter_efficiency_pct"),
  dc_cable_loss_pct: energyNum("dc_cable_loss_pct"),
  ac_cable_loss_pct: energyNum("ac_cable_loss_pct"),
  soiling_loss_pct: energyNum("soiling_loss_pct"),
  temperature_loss_pct: energyNum("temperature_loss_pct"),
  mismatch_loss_pct: energyNum("mismatch_loss_pct"),
  shading_loss_pct: energyNum("shading_loss_pct"),
  availability_pct: energyNum("availability_pct"),
  transformer_loss_pct: energyNum("transformer_loss_pct"),
  other_loss_pct: energyNum("other_loss_pct"),
  first_year_degradation_pct: energyNum("first_year_degradation_pct"),
  annual_degradation_pct: energyNum("annual_degradation_pct"),
  plant_lifetime_years: energyNum("plant_lifetime_years"),
  combined_uncertainty_pct: energyNum("combined_uncertainty_pct"),
  p1_exceedance: energyNum("p1_exceedance"),
  p2_exceedance: energyNum("p2_exceedance"),
  p3_exceedance: energyNum("p3_exceedance"),
  ambient_temp_avg_c: energyNum("ambient_temp_avg_c"),
  sandia_mounting_type: z.enum(SANDIA_MOUNTING_TYPES).optional(),
  sandia_wind_speed_m_s: energyNum("sandia_wind_speed_m_s"),
  mu_pmpp_pct_per_c: energyNum("mu_pmpp_pct_per_c"),
  inverter_pnom_kw: energyNum("inverter_pnom_kw"),
  ground_albedo: energyNum("ground_albedo"),
  weather_source: z.enum(WEATHER_SOURCES).optional(),
  weather_csv_blob_url: z.string().min(1).optional(),
  weather_csv_metadata: WeatherCsv.optional(),
});

/** The module record: the listed members are checked, any further member is carried through. */
export const moduleSchema = z.looseObject({
  length: num(0.5, 3),
  width: num(0.3, 2),
  wattage: num(50, 1000),
  is_bifacial: z.boolean(),
  bifaciality_factor: num(0, 1),
});

export const tableSchema = z.object({
  modules_in_row: int(1, 100),
  rows_per_table: int(1, 10),
  orientation: z.enum(ORIENTATIONS),
});

export const layoutParamsSchema = z.object({
  design_type: z.enum(DESIGN_TYPES),
  tilt_angle: num(0, 90).nullable(),
  row_spacing: num(1, 50).nullable(),
  gcr: num(0, 1).nullable(),
  perimeter_road_width: num(0, 50),
  module: moduleSchema,
  table: tableSchema,
  table_gap_ew: num(0, 20),
  table_gap_ns: num(0, 20),
  max_strings_per_inverter: int(1, 500),
  design_mode: z.enum(DESIGN_MODES),
  max_smb_per_central_inv: int(1, 200),
  enable_cable_calc: z.boolean(),
  ac_termination_allowance_m: num(0, 100),
  dc_per_string_allowance_m: num(0, 100),
  optimize_placement: withFallback(z.boolean(), false),
  la_radius: withFallback(num(10, 500), 100),
  icr_block_mwp: withFallback(num(0.1, 500), 18),
  tracker_modules_across: withFallback(int(1, 10), 1),
  tracker_strings_per_tracker: withFallback(int(1, 20), 2),
  tracker_modules_per_string: withFallback(int(1, 100), 28),
  tracker_orientation: withFallback(z.enum(ORIENTATIONS), "portrait"),
  tracker_pitch_ew_m: withFallback(num(1, 50), 5.5),
  tracker_ns_gap_m: withFallback(num(0, 20), 2),
  tracker_max_angle_deg: withFallback(num(0, 90), 55),
  tracker_height_m: withFallback(num(0, 10), 1.5),
  energy: energyParamsSchema.optional(),
  module_file_id: z.string().nullable().optional(),
  inverter_file_id: z.string().nullable().optional(),
});

export type EnergyParams = z.output<typeof energyParamsSchema>;
export type LayoutParams = z.output<typeof layoutParamsSchema>;
export type ModuleParams = LayoutParams["module"];

export const MODULE_DEFAULTS = {
  length: 2.38,
  width: 1.13,
  wattage: 580,
  is_bifacial: false,
  bifaciality_factor: 0.7,
} as const satisfies ModuleParams;

/** The energy assumptions the form starts from. */
export function defaultEnergyParams(): EnergyParams {
  return {
    inverter_efficiency_pct: 97,
    dc_cable_loss_pct: 1,
    ac_cable_loss_pct: 1,
    soiling_loss_pct: 2,
    temperature_loss_pct: 6,
    mismatch_loss_pct: 1,
    shading_loss_pct: 1,
    availability_pct: 99,
    transformer_loss_pct: 1,
    other_loss_pct: 2,
    first_year_degradation_pct: 1,
    annual_degradation_pct: 0.4,
    plant_lifetime_years: 25,
    combined_uncertainty_pct: 5,
    p1_exceedance: 50,
    p2_exceedance: 75,
    p3_exceedance: 90,
    ambient_temp_avg_c: 25,
    sandia_mounting_type: "open_rack_glass_polymer",
    sandia_wind_speed_m_s: 3,
    mu_pmpp_pct_per_c: -0.35,
    inverter_pnom_kw: 0,
    ground_albedo: 0.25,
    weather_source: "pvgis_api",
  };
}

/** The parameters of a fresh project: every default, the energy defaults, no files chosen. */
export function defaultLayoutParams(): LayoutParams {
  return {
    design_type: "fixed_tilt",
    tilt_angle: null,
    row_spacing: null,
    gcr: null,
    perimeter_road_width: 6,
    module: { ...MODULE_DEFAULTS },
    table: { modules_in_row: 28, rows_per_table: 2, orientation: "portrait" },
    table_gap_ew: 1,
    table_gap_ns: 0,
    max_strings_per_inverter: 20,
    design_mode: "string_inverter",
    max_smb_per_central_inv: 10,
    enable_cable_calc: false,
    ac_termination_allowance_m: 4,
    dc_per_string_allowance_m: 10,
    optimize_placement: false,
    la_radius: 100,
    icr_block_mwp: 18,
    tracker_modules_across: 1,
    tracker_strings_per_tracker: 2,
    tracker_modules_per_string: 28,
    tracker_orientation: "portrait",
    tracker_pitch_ew_m: 5.5,
    tracker_ns_gap_m: 2,
    tracker_max_angle_deg: 55,
    tracker_height_m: 1.5,
    energy: defaultEnergyParams(),
    module_file_id: null,
    inverter_file_id: null,
  };
}

export interface ParamsIssue {
  /** Dotted path of the member, "" for the object itself. */
  path: string;
  message: string;
}

export type ParsedRunParams = { ok: true; params: LayoutParams } | { ok: false; issues: ParamsIssue[] };

export function issuesOf(error: z.ZodError): ParamsIssue[] {
  return error.issues.map((i) => ({ path: i.path.map(String).join("."), message: i.message }));
}

/**
 * Reads the params stored with a run. Members an older run lacks take their value for when absent;
 * absent energy members stay absent. A failure lists every member at fault.
 */
export function parseRunParams(params: unknown): ParsedRunParams {
  const result = layoutParamsSchema.safeParse(params);
  return result.success ? { ok: true, params: result.data } : { ok: false, issues: issuesOf(result.error) };
}

/** "STRING" or "CENTRAL": the inverter topology of a design mode. */
export function topologyOf(designMode: DesignMode): "STRING" | "CENTRAL" {
  return designMode === "central_inverter" ? "CENTRAL" : "STRING";
}

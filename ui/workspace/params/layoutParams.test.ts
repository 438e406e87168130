import { describe, expect, it } from "vitest";
import { defaultLayoutParams, layoutParamsSchema, parseRunParams, type LayoutParams } from "./layoutParams";

function withMember(path: string, value: unknown): unknown {
  const params = structuredClone(defaultLayoutParams()) as unknown as Record<string, unknown>;
  const keys = path.split(".");
  let node = params;
  for (const k of keys.slice(0, -1)) node = node[k] as Record<string, unknown>;
  node[keys[keys.length - 1]] = value;
  return params;
}

describe("layout params schema", () => {
  it("accepts the defaults of a fresh project: energy defaults, no files chosen", () => {
    const d = defaultLayoutParams();
    expect(layoutParamsSchema.parse(d)).toEqual(d);
    expect(d.module_file_id).toBeNull();
    expect(d.inverter_file_id).toBeNull();
    expect(d.energy?.plant_lifetime_years).toBe(25);
    expect(Object.keys(d)[0]).toBe("design_type");
  });

  it.each([
    ["module.length", 0.5, true],
    ["module.length", 3, true],
    ["module.length", 0.49, false],
    ["module.length", 3.01, false],
    ["module.width", 0.29, false],
    ["module.wattage", 1000, true],
    ["module.bifaciality_factor", 1.01, false],
    ["table.rows_per_table", 2.5, false],
    ["table.rows_per_table", 10, true],
    ["table.modules_in_row", 0, false],
    ["max_strings_per_inverter", 500, true],
    ["max_strings_per_inverter", 20.5, false],
    ["max_smb_per_central_inv", 201, false],
    ["tilt_angle", null, true],
    ["tilt_angle", 90, true],
    ["tilt_angle", 90.1, false],
    ["row_spacing", 0.9, false],
    ["la_radius", 9.99, false],
    ["icr_block_mwp", 0.1, true],
    ["tracker_modules_across", 1.5, false],
    ["tracker_height_m", 10, true],
    ["perimeter_road_width", Number.NaN, false],
    ["perimeter_road_width", Number.POSITIVE_INFINITY, false],
    ["energy.plant_lifetime_years", 25.5, false],
    ["energy.inverter_efficiency_pct", 79.9, false],
    ["energy.ambient_temp_avg_c", -10, true],
    ["energy.mu_pmpp_pct_per_c", 0.01, false],
    ["energy.dc_cable_loss_pct", undefined, true],
    ["energy.dc_cable_loss_pct", Number.NaN, false],
    ["energy.sandia_mounting_type", "roof", false],
    ["energy.weather_csv_blob_url", "", false],
  ])("%s = %s is accepted: %s", (path, value, ok) => {
    expect(layoutParamsSchema.safeParse(withMember(path, value)).success).toBe(ok);
  });

  it("drops unknown members except inside module", () => {
    const params = { ...defaultLayoutParams(), extra: 1, module: { ...defaultLayoutParams().module, pan_name: "x" } };
    const out = layoutParamsSchema.parse(params) as LayoutParams & Record<string, unknown>;
    expect(out.extra).toBeUndefined();
    expect(out.module.pan_name).toBe("x");
    const energy = layoutParamsSchema.parse({ ...params, energy: { foo: 1 } }).energy as Record<string, unknown>;
    expect(energy).toEqual({});
  });
});

describe("parseRunParams", () => {
  it("gives an older run's missing members their values for when absent; energy stays absent", () => {
    const old = structuredClone(defaultLayoutParams()) as Partial<LayoutParams>;
    for (const k of [
      "optimize_placement",
      "la_radius",
      "icr_block_mwp",
      "tracker_modules_across",
      "tracker_strings_per_tracker",
      "tracker_modules_per_string",
      "tracker_orientation",
      "tracker_pitch_ew_m",
      "tracker_ns_gap_m",
      "tracker_max_angle_deg",
      "tracker_height_m",
      "energy",
      "module_file_id",
      "inverter_file_id",
    ] as const)
      delete old[k];
    const parsed = parseRunParams(old);
    expect(parsed.ok).toBe(true);
    if (!parsed.ok) return;
    const d = defaultLayoutParams();
    expect(parsed.params).toMatchObject({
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
      table: d.table,
    });
    expect(parsed.params.energy).toBeUndefined();
  });

  it("fails with the members at fault when a required member is missing or wrong", () => {
    const params = structuredClone(defaultLayoutParams()) as Partial<LayoutParams>;
    delete params.perimeter_road_width;
    (params.table as { rows_per_table: number }).rows_per_table = 2.5;
    const parsed = parseRunParams(params);
    expect(parsed.ok).toBe(false);
    if (parsed.ok) return;
    expect(parsed.issues.map((i) => i.path).sort()).toEqual(["perimeter_road_width", "table.rows_per_table"]);
    expect(parseRunParams("nope").ok).toBe(false);
  });
});

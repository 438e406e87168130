import { describe, expect, it } from "vitest";
import { lengthText, plantGeometryRows, summaryFigures } from "./figures";
import { summarisePlant, type PlantSummary } from "./summary";

const base: PlantSummary = summarisePlant([
  {
    total_capacity_mwp: 12.3456,
    total_area_m2: 10000,
    net_layout_area_m2: 5000,
    tilt_angle_deg: 25,
    row_pitch_m: 7.5,
    placed_tables: Array.from({ length: 12345 }, () => ({})),
    placed_icrs: [{}, {}],
    total_modules: 1234567.4,
    num_string_inverters: 40,
    num_las: 3,
    inverter_capacity_kwp: 320,
    total_dc_cable_m: 1234,
    total_ac_cable_m: 999.6,
    total_ac_cable_trench_m: 0,
    plant_ac_capacity_mw: 10,
  },
])!;

describe("summary figures", () => {
  it("labels by mounting and topology, with two decimals for MWp and locale grouping for counts", () => {
    expect(summaryFigures(base, "fixed_tilt", "STRING", "en-US").map((f) => [f.label, f.value])).toEqual([
      ["MWp", "12.35"],
      ["Tables", "12,345"],
      ["ICRs", "2"],
      ["Modules", "1,234,567"],
      ["Inverters", "40"],
      ["LAs", "3"],
    ]);
    expect(summaryFigures(base, "single_axis_tracker", "CENTRAL", "en-US").map((f) => f.label)).toEqual([
      "MWp",
      "Trackers",
      "ICRs",
      "Modules",
      "SMBs",
      "C. Inv.",
      "LAs",
    ]);
  });

  it("has no values without a summary, and the placeholder widths", () => {
    const figures = summaryFigures(null, "fixed_tilt", "CENTRAL");
    expect(figures.every((f) => f.value === null)).toBe(true);
    expect(figures.map((f) => f.placeholderWidth)).toEqual([48, 40, 28, 56, 32, 28, 32]);
  });

  it.each([
    [1234, { value: "1.23", unit: "km" }],
    [1000, { value: "1.00", unit: "km" }],
    [999.6, { value: "1000", unit: "m" }],
    [12.4, { value: "12", unit: "m" }],
  ])("a length of %f m", (m, text) => expect(lengthText(m)).toEqual(text));
});

describe("plant geometry rows", () => {
  const labels = (s: PlantSummary) => plantGeometryRows(s).map((r) => r.label);

  it("string topology, fixed tilt: the rows with their values and units", () => {
    expect(plantGeometryRows(base).map((r) => [r.label, r.value, r.unit])).toEqual([
      ["Plant area", "2.47", "acres"],
      ["Tilt angle", "25.0", "°"],
      ["Used area", "1.24", "acres"],
      ["Inverter capacity", "320.00", "kWp"],
      ["String DC cable length", "1.23", "km"],
      ["Row pitch", "7.50", "m"],
      ["AC cable length", "1000", "m"],
      ["AC capacity", "10.00", "MW"],
      ["DC/AC ratio", "1.23", ""],
    ]);
  });

  it("a string plant without inverter capacity leaves that row out and the next rows move up", () => {
    expect(labels({ ...base, totalInverterCapacityKwp: 0 }).slice(3, 5)).toEqual([
      "String DC cable length",
      "Row pitch",
    ]);
  });

  it("a central tracker plant names its rows accordingly", () => {
    const s: PlantSummary = {
      ...base,
      topology: "CENTRAL",
      mounting: "single_axis_tracker",
      totalCentralInverterCapacityKwp: 2500,
      totalAcCableTrenchM: 50,
    };
    expect(labels(s)).toEqual([
      "Plant area",
      "Max rotation angle (±)",
      "Used area",
      "Central inv. capacity",
      "String DC cable length",
      "E-W pitch",
      "DC cable length (SMB → Central Inv.)",
      "DC cable trench length (SMB → Central Inv.)",
      "AC capacity",
      "DC/AC ratio",
    ]);
  });
});

import { describe, expect, it } from "vitest";
import type { LayoutPlot } from "./document";
import { derivedLayoutOf } from "./derived";
import { deriveLayoutGeometry, labelPosition } from "./geometry";
import { layoutFlags, summarisePlant } from "./summary";

const square = (x: number, y: number): [number, number][] => [
  [x, y],
  [x + 2, y],
  [x + 2, y + 2],
  [x, y + 2],
  [x, y],
];

describe("layout geometry", () => {
  it("pairs each geometry entry with the record of the same index, skipping holes", () => {
    const plot: LayoutPlot = {
      boundary_name: "North",
      // Three outlines, two records: the third outline has no record.
      placed_tables_wgs84: [square(0, 0), null, square(4, 0)],
      placed_tables: [
        { row_index: 1, col_index: 2 },
        { row_index: 1, col_index: 3 },
      ],
      // Two records, one outline: the second record has no geometry.
      placed_icrs_wgs84: [square(10, 10)],
      placed_icrs: [{ index: 7 }, { index: 8 }],
      placed_string_inverters_wgs84: [square(1, 1)],
      placed_string_inverters: [{ index: 0, capacity_kwp: 250 }],
      dc_cable_runs_wgs84: [
        [[0, 0]],
        [
          [0, 0],
          [1, 1],
        ],
      ],
      dc_cable_runs: [
        { index: 0, length_m: 1 },
        { index: 1, length_m: 2 },
      ],
      ac_cable_runs_wgs84: [
        [
          [0, 0],
          [3, 3],
          [4, 4],
        ],
      ],
      ac_cable_runs: [null],
      placed_las_wgs84: [square(20, 20)],
      placed_las_circles_wgs84: [square(19, 19)],
      placed_las: [{ index: 3, radius: 40 }],
    };
    const g = deriveLayoutGeometry([plot]);
    expect(g.tables.features.map((f) => f.properties)).toEqual([{ boundary: "North", row: 1, col: 2 }]);
    expect(g.tables.features[0].geometry).toEqual({ type: "Polygon", coordinates: [square(0, 0)] });
    expect(g.icrs.features.map((f) => f.properties)).toEqual([{ boundary: "North", index: 7, array_index: 0 }]);
    expect(g.stringInverters.features[0].properties).toEqual({ boundary: "North", index: 0, capacity_kwp: 250 });
    // A one-position polyline makes no cable; a record that is missing makes none either.
    expect(g.dcCables.features.map((f) => f.properties)).toEqual([{ boundary: "North", index: 1, length_m: 2 }]);
    expect(g.dcCables.features[0].geometry).toEqual({
      type: "LineString",
      coordinates: [
        [0, 0],
        [1, 1],
      ],
    });
    expect(g.acCables.features).toEqual([]);
    expect(g.las.features[0].properties).toEqual({ boundary: "North", index: 3, radius: 40 });
    expect(g.laCircles.features[0].geometry).toEqual({ type: "Polygon", coordinates: [square(19, 19)] });
    expect(g.icrLabels).toEqual([{ position: [11, 11], text: "ICR-7" }]);
    expect(g.laLabels).toEqual([{ position: [21, 21], text: "LA-3" }]);
  });

  it("keeps plot order, then list order", () => {
    const g = deriveLayoutGeometry([
      {
        boundary_name: "A",
        placed_icrs_wgs84: [square(0, 0), square(2, 0)],
        placed_icrs: [{ index: 1 }, { index: 2 }],
      },
      { boundary_name: "B", placed_icrs_wgs84: [square(5, 0)], placed_icrs: [{ index: 1 }] },
    ]);
    expect(g.icrs.features.map((f) => [f.properties?.boundary, f.properties?.array_index])).toEqual([
      ["A", 0],
      ["A", 1],
      ["B", 0],
    ]);
    expect(g.icrLabels.map((l) => l.text)).toEqual(["ICR-1", "ICR-2", "ICR-1"]);
  });

  it.each([
    ["a closed rectangle: its centre", square(0, 0), [1, 1]],
    [
      "an open quadrilateral",
      [
        [0, 0],
        [4, 0],
        [4, 4],
        [0, 4],
      ],
      [2, 2],
    ],
    [
      "a ring of two positions",
      [
        [0, 0],
        [3, 1],
      ],
      [1.5, 0.5],
    ],
    [
      "the first four of a longer ring",
      [
        [0, 0],
        [4, 0],
        [4, 4],
        [0, 4],
        [100, 100],
      ],
      [2, 2],
    ],
    ["an empty ring: no place", [], null],
    [
      "a ring whose positions are not numbers: no place",
      [
        ["a", "b"],
        [1, 1],
      ],
      null,
    ],
    ["a ring holding a non-position: no place", [null, [1, 1]], null],
  ] as [string, [number, number][], [number, number] | null][])("label position of %s", (_, ring, expected) => {
    expect(labelPosition(ring)).toEqual(expected);
  });

  it("an empty ring gets no label, while the rings around it keep theirs", () => {
    const g = deriveLayoutGeometry([
      {
        placed_icrs_wgs84: [[], square(10, 10)],
        placed_icrs: [{ index: 1 }, { index: 2 }],
        placed_las_wgs84: [[], square(0, 0)],
        placed_las: [
          { index: 5, radius: 3 },
          { index: 6, radius: 3 },
        ],
      },
    ]);
    expect(g.icrLabels).toEqual([{ position: [11, 11], text: "ICR-2" }]);
    expect(g.laLabels).toEqual([{ position: [1, 1], text: "LA-6" }]);
  });

  it("a two-position ring still makes an ICR polygon and its label", () => {
    const g = deriveLayoutGeometry([
      {
        placed_icrs_wgs84: [
          [
            [0, 0],
            [2, 2],
          ],
        ],
        placed_icrs: [{ index: 0 }],
      },
    ]);
    expect(g.icrs.features).toHaveLength(1);
    expect(g.icrLabels).toEqual([{ position: [1, 1], text: "ICR-0" }]);
  });

  it("reads a plot without lists, or an element that is no object, as empty", () => {
    const g = deriveLayoutGeometry([{}, null as unknown as LayoutPlot, 5 as unknown as LayoutPlot]);
    expect(Object.values(g).every((v) => ("features" in v ? v.features.length === 0 : v.length === 0))).toBe(true);
  });
});

describe("plant summary and layer flags", () => {
  const plots: LayoutPlot[] = [
    {
      design_type: "single_axis_tracker",
      placed_tables: [{}, {}, {}],
      placed_icrs: [{}],
      total_capacity_mwp: 1.5,
      total_area_m2: 10000,
      net_layout_area_m2: 5000,
      row_pitch_m: 6.5,
      tilt_angle_deg: 55,
      total_modules: 100,
      num_string_inverters: 4,
      num_central_inverters: 0,
      num_las: 0,
      total_dc_cable_m: 100,
      total_ac_cable_m: 50,
      total_ac_cable_trench_m: 20,
      plant_ac_capacity_mw: 1,
      inverter_capacity_kwp: 300,
      central_inverter_capacity_kwp: 0,
      ac_cable_runs: [],
    },
    {
      design_type: "fixed_tilt",
      placed_tables: [{}],
      placed_icrs: [{}, {}],
      total_capacity_mwp: 0.5,
      total_area_m2: 10000,
      net_layout_area_m2: 1000,
      row_pitch_m: 9,
      tilt_angle_deg: 20,
      total_modules: 50,
      num_string_inverters: 2,
      num_central_inverters: 3,
      num_las: 2,
      plant_ac_capacity_mw: 0.6,
      inverter_capacity_kwp: 999,
      central_inverter_capacity_kwp: 2500,
      ac_cable_runs: [{ index: 0 }],
    },
  ];

  it("sums over every plot and takes pitch, tilt, unit capacities and mounting from the first", () => {
    const s = summarisePlant(plots)!;
    expect(s).toMatchObject({
      totalMwp: 2,
      totalTables: 4,
      totalIcrs: 3,
      rowPitchM: 6.5,
      tiltAngleDeg: 55,
      totalModules: 150,
      totalStringInverters: 6,
      totalCentralInverters: 3,
      totalLas: 2,
      totalDcCableM: 100,
      totalAcCableM: 50,
      totalAcCableTrenchM: 20,
      totalInverterCapacityKwp: 300,
      totalCentralInverterCapacityKwp: 0,
      topology: "CENTRAL",
      mounting: "single_axis_tracker",
    });
    expect(s.totalAreaAcres).toBeCloseTo(20000 * 0.000247105, 12);
    expect(s.totalUsedAreaAcres).toBeCloseTo(6000 * 0.000247105, 12);
    expect(s.plantAcCapacityMw).toBeCloseTo(1.6, 12);
    expect(s.dcAcRatio).toBeCloseTo(2 / 1.6, 12);
  });

  it.each([
    ["10000 m² is 2.47 acres with the fixed factor", [{ total_area_m2: 10000 }], { totalAreaAcres: 2.47105 }],
    [
      "absent first-plot figures are 0 and the mounting fixed tilt",
      [{}],
      { rowPitchM: 0, tiltAngleDeg: 0, totalInverterCapacityKwp: 0, mounting: "fixed_tilt", topology: "STRING" },
    ],
    ["no AC capacity gives a DC/AC ratio of 0", [{ total_capacity_mwp: 3 }], { dcAcRatio: 0 }],
  ] as [string, LayoutPlot[], object][])("%s", (_, doc, expected) => {
    const s = summarisePlant(doc)!;
    for (const [k, v] of Object.entries(expected)) {
      if (typeof v === "number") expect(s[k as keyof typeof s]).toBeCloseTo(v, 9);
      else expect(s[k as keyof typeof s]).toBe(v);
    }
  });

  it.each([
    ["no document", null, { hasLayoutResult: false, hasCables: false, hasLas: false }],
    ["an empty document", [], { hasLayoutResult: false, hasCables: false, hasLas: false }],
    [
      "cable lengths without cable runs",
      [{ total_ac_cable_m: 500, ac_cable_runs: [] }],
      { hasLayoutResult: true, hasCables: false, hasLas: false },
    ],
    ["a cable run and arresters in some plot", plots, { hasLayoutResult: true, hasCables: true, hasLas: true }],
  ] as [string, LayoutPlot[] | null, object][])("flags of %s", (_, doc, expected) => {
    expect(layoutFlags(doc)).toEqual(expected);
  });

  it("has no summary for an empty document", () => {
    expect(summarisePlant([])).toBeNull();
  });

  it("derives once per document", () => {
    const doc: LayoutPlot[] = [{ total_capacity_mwp: 1 }];
    expect(derivedLayoutOf(doc)).toBe(derivedLayoutOf(doc));
    expect(derivedLayoutOf([...doc])).not.toBe(derivedLayoutOf(doc));
  });
});

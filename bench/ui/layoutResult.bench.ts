// The layout result of a 1 GWp plant with cables (ten plots of 100 MWp, 30,000 tables): parsing
// the downloaded text, deriving the map collections, labels and plant summary from it (goal under
// 150 ms), and packing the collections for the page. All three run in the layout worker, off the
// page's UI thread (mapFirstIdle.browser.ts measures what the page itself then does).
import { bench, describe } from "vitest";
import { parseLayoutDocument } from "../../ui/workspace/result/download";
import { deriveLayoutGeometry } from "../../ui/workspace/result/geometry";
import { layoutFlags, summarisePlant } from "../../ui/workspace/result/summary";
import { packFeatures } from "../../ui/map/geometry/packedCollection";
import { COLLECTIONS } from "../../ui/workspace/result/layoutFromBody";

type P = [number, number];
const rect = (x: number, y: number, w: number, h: number): P[] => [
  [x, y],
  [x + w, y],
  [x + w, y + h],
  [x, y + h],
  [x, y],
];
const circle = (x: number, y: number, r: number): P[] =>
  Array.from(
    { length: 33 },
    (_, i) => [x + r * Math.cos((i / 32) * 2 * Math.PI), y + r * Math.sin((i / 32) * 2 * Math.PI)] as P,
  );

function plot(k: number) {
  const x0 = 72 + k * 0.05;
  const y0 = 27;
  const tables = 3000;
  const inverters = 300;
  const tw = 0.0004;
  const th = 0.00004;
  return {
    boundary_name: `Plot ${k + 1}`,
    design_type: "fixed_tilt",
    placed_tables: Array.from({ length: tables }, (_, i) => ({
      row_index: Math.floor(i / 50),
      col_index: i % 50,
      x: i,
      y: i,
    })),
    placed_tables_wgs84: Array.from({ length: tables }, (_, i) =>
      rect(x0 + (i % 50) * 0.0005, y0 + Math.floor(i / 50) * 0.0001, tw, th),
    ),
    placed_icrs: Array.from({ length: 20 }, (_, i) => ({ index: k * 20 + i })),
    placed_icrs_wgs84: Array.from({ length: 20 }, (_, i) => rect(x0 + i * 0.001, y0 - 0.001, 0.0001, 0.0001)),
    placed_string_inverters: Array.from({ length: inverters }, (_, i) => ({ index: i, capacity_kwp: 333 })),
    placed_string_inverters_wgs84: Array.from({ length: inverters }, (_, i) =>
      rect(x0 + (i % 50) * 0.0005, y0 + Math.floor(i / 50) * 0.001, 0.00002, 0.00002),
    ),
    dc_cable_runs: Array.from({ length: tables }, (_, i) => ({ index: i, length_m: 40 + (i % 30) })),
    dc_cable_runs_wgs84: Array.from({ length: tables }, (_, i): P[] => [
      [x0 + (i % 50) * 0.0005, y0],
      [x0 + (i % 50) * 0.0005, y0 + 0.0005],
      [x0 + 0.0002, y0 + 0.0005],
    ]),
    ac_cable_runs: Array.from({ length: inverters }, (_, i) => ({ index: i, length_m: 300 })),
    ac_cable_runs_wgs84: Array.from({ length: inverters }, (_, i): P[] => [
      [x0, y0 + i * 0.0001],
      [x0 + 0.001, y0 + i * 0.0001],
      [x0 + 0.001, y0 - 0.001],
      [x0 + 0.0011, y0 - 0.001],
    ]),
    placed_las: Array.from({ length: 50 }, (_, i) => ({ index: i, radius: 100 })),
    placed_las_wgs84: Array.from({ length: 50 }, (_, i) => rect(x0 + i * 0.0008, y0 + 0.02, 0.00001, 0.00001)),
    placed_las_circles_wgs84: Array.from({ length: 50 }, (_, i) => circle(x0 + i * 0.0008, y0 + 0.02, 0.0009)),
    total_capacity_mwp: 100,
    total_area_m2: 1_500_000,
    net_layout_area_m2: 1_200_000,
    total_modules: 172_000,
    num_string_inverters: inverters,
    num_central_inverters: 0,
    num_las: 50,
    total_dc_cable_m: 165_000,
    total_ac_cable_m: 90_000,
    total_ac_cable_trench_m: 30_000,
    plant_ac_capacity_mw: 80,
    inverter_capacity_kwp: 333,
    central_inverter_capacity_kwp: 0,
    row_pitch_m: 7.5,
    tilt_angle_deg: 25,
  };
}

const text = JSON.stringify(Array.from({ length: 10 }, (_, k) => plot(k)));
const doc = parseLayoutDocument(text);
console.log(
  `layout result of 1 GWp: ${(text.length / 1e6).toFixed(1)} MB of JSON, 30,000 tables, 30,000 DC and 3,000 AC cable runs`,
);

describe("layout result, 1 GWp with cables", () => {
  bench(
    "parse the downloaded text",
    () => {
      parseLayoutDocument(text);
    },
    { iterations: 5, warmupIterations: 1 },
  );

  bench(
    "derive collections, labels, summary and flags (goal < 150 ms)",
    () => {
      deriveLayoutGeometry(doc);
      summarisePlant(doc);
      layoutFlags(doc);
    },
    { iterations: 10, warmupIterations: 2 },
  );

  const geometry = deriveLayoutGeometry(doc);
  bench(
    "pack the seven collections for the page and the map",
    () => {
      for (const name of COLLECTIONS) packFeatures(geometry[name].features);
    },
    { iterations: 10, warmupIterations: 2 },
  );
});

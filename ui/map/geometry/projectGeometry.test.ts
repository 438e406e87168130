import { describe, expect, it } from "vitest";
import { buildProjectGeometry, closeRing } from "./projectGeometry";
import type { ParsedBoundary } from "./wire";

const A: [number, number] = [10, 50];
const B: [number, number] = [10.01, 50];
const C: [number, number] = [10.01, 50.01];
const D: [number, number] = [10, 50.01];

const boundary = (over: Partial<ParsedBoundary>): ParsedBoundary => ({
  name: "Plot",
  coords: [A, B, C, D],
  obstacles: [],
  water_obstacles: [],
  line_obstructions: [],
  ...over,
});

describe("closeRing", () => {
  it.each([
    ["empty ring", [], []],
    ["two positions", [A, B], []],
    ["three open positions", [A, B, C], [A, B, C, A]],
    ["already closed", [A, B, C, A], [A, B, C, A]],
    ["two distinct positions, closed", [A, B, A], [A, B, A]],
    ["last differs only in latitude", [A, B, C, [10, 50.000001]], [A, B, C, [10, 50.000001], A]],
  ] as const)("%s", (_, ring, closed) => {
    expect(closeRing(ring as unknown as number[][])).toEqual(closed);
  });

  it("keeps only longitude and latitude of each position", () => {
    expect(
      closeRing([
        [1, 2, 300],
        [3, 4, 300],
        [5, 6, 300],
      ]),
    ).toEqual([
      [1, 2],
      [3, 4],
      [5, 6],
      [1, 2],
    ]);
  });
});

describe("buildProjectGeometry", () => {
  const parsed = {
    centroid_lat: 50.005,
    centroid_lon: 10.005,
    boundaries: [
      boundary({
        name: "North",
        obstacles: [
          [A, B, C],
          [A, B],
        ],
        water_obstacles: [[A, C, D, A]],
        line_obstructions: [[A, C], [B]],
      }),
      // Only two distinct positions: counted, but no polygon.
      boundary({ name: "Sliver", coords: [A, B, A], obstacles: [[B, C, D]], line_obstructions: [[B, D, C]] }),
      boundary({ name: "South", coords: [A, B, C, A] }),
    ],
  };
  const g = buildProjectGeometry(parsed);

  it("makes one polygon per drawable boundary, named, with rings closed once", () => {
    expect(g.boundaries.features).toEqual([
      {
        type: "Feature",
        properties: { boundary: "North" },
        geometry: { type: "Polygon", coordinates: [[A, B, C, D, A]] },
      },
      {
        type: "Feature",
        properties: { boundary: "South" },
        geometry: { type: "Polygon", coordinates: [[A, B, C, A]] },
      },
    ]);
  });

  it("keeps boundary order, then list order, and indexes each entry by its place in its list", () => {
    expect(g.obstacles.features.map((f) => f.properties)).toEqual([
      { boundary: "North", index: 0 },
      { boundary: "Sliver", index: 0 },
    ]);
    expect(g.waters.features.map((f) => [f.properties, f.geometry.coordinates])).toEqual([
      [{ boundary: "North", index: 0 }, [[A, C, D, A]]],
    ]);
    expect(g.lineObstructions.features.map((f) => [f.properties, f.geometry])).toEqual([
      [
        { boundary: "North", index: 0 },
        { type: "LineString", coordinates: [A, C] },
      ],
      [
        { boundary: "Sliver", index: 0 },
        { type: "LineString", coordinates: [B, D, C] },
      ],
    ]);
  });

  it("counts every list entry, also those too short to draw", () => {
    expect(g.counts).toEqual({ boundaries: 3, obstacles: 3, waters: 1, lines: 3 });
  });

  it("carries the centroid", () => {
    expect(g.centroid).toEqual({ lat: 50.005, lon: 10.005 });
  });

  it("gives empty collections and zero counts for a site without boundaries", () => {
    const empty = buildProjectGeometry({ boundaries: [], centroid_lat: 0, centroid_lon: 0 });
    expect(empty.boundaries.features).toEqual([]);
    expect(empty.counts).toEqual({ boundaries: 0, obstacles: 0, waters: 0, lines: 0 });
  });

  it("does not share position arrays with the wire data", () => {
    const input = { boundaries: [boundary({})], centroid_lat: 0, centroid_lon: 0 };
    const out = buildProjectGeometry(input);
    input.boundaries[0].coords[0][0] = 99;
    expect(out.boundaries.features[0].geometry.coordinates[0][0]).toEqual([10, 50]);
  });
});

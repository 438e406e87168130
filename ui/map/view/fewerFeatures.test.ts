import type { Feature, FeatureCollection, Geometry } from "geojson";
import { describe, expect, it } from "vitest";
import { PARTS_PER_FEATURE, withFewerFeatures } from "./fewerFeatures";

const feature = (geometry: Geometry | null, properties = { index: 1 }): Feature =>
  ({ type: "Feature", geometry, properties }) as Feature;
const square = (x: number) => [
  [
    [x, 0],
    [x + 1, 0],
    [x + 1, 1],
    [x, 0],
  ],
];
const polygon = (x: number) => feature({ type: "Polygon", coordinates: square(x) });
const line = (x: number) =>
  feature({
    type: "LineString",
    coordinates: [
      [x, 0],
      [x, 1],
    ],
  });
const collection = (features: Feature[]): FeatureCollection => ({ type: "FeatureCollection", features });
const range = (n: number, make: (i: number) => Feature) => Array.from({ length: n }, (_, i) => make(i));

/** Every drawn part in order: polygons as their rings, lines as their positions. */
function parts(fc: FeatureCollection): unknown[] {
  return fc.features.flatMap((f): unknown[] => {
    const g = f.geometry;
    if (g.type === "MultiPolygon" || g.type === "MultiLineString" || g.type === "MultiPoint") return g.coordinates;
    if (g.type === "Polygon" || g.type === "LineString" || g.type === "Point") return [g.coordinates];
    return [g];
  });
}

describe("withFewerFeatures", () => {
  it("leaves a collection of at most one group as it is", () => {
    const small = collection(range(PARTS_PER_FEATURE, polygon));
    expect(withFewerFeatures(small)).toBe(small);
  });

  it.each([
    ["tables", (i: number) => polygon(i), "MultiPolygon"],
    ["cable runs", (i: number) => line(i), "MultiLineString"],
    ["points", (i: number) => feature({ type: "Point", coordinates: [i, 0] }), "MultiPoint"],
  ] as const)("draws the same %s in groups of consecutive features", (_, make, kind) => {
    const input = collection(range(2 * PARTS_PER_FEATURE + 3, make));
    const out = withFewerFeatures(input);
    expect(out.features.map((f) => f.geometry.type)).toEqual([kind, kind, kind]);
    expect(out.features.map((f) => (f.geometry as { coordinates: unknown[] }).coordinates.length)).toEqual([
      PARTS_PER_FEATURE,
      PARTS_PER_FEATURE,
      3,
    ]);
    expect(parts(out)).toEqual(parts(input));
    expect(withFewerFeatures(input)).toBe(out); // once per collection
  });

  it("keeps the drawing order across kinds, multi-part inputs and features it cannot group", () => {
    const collectionOfGeometry = feature({ type: "GeometryCollection", geometries: [] });
    const input = collection([
      ...range(PARTS_PER_FEATURE, polygon),
      feature({ type: "MultiPolygon", coordinates: [square(900), square(901)] }),
      line(1),
      feature(null),
      collectionOfGeometry,
      line(2),
      polygon(3),
    ]);
    const out = withFewerFeatures(input);
    expect(out.features.map((f) => f.geometry?.type ?? null)).toEqual([
      "MultiPolygon",
      "MultiPolygon",
      "MultiLineString",
      null,
      "GeometryCollection",
      "MultiLineString",
      "MultiPolygon",
    ]);
    expect((out.features[1].geometry as { coordinates: unknown[] }).coordinates).toEqual([square(900), square(901)]);
    expect(out.features[4]).toBe(collectionOfGeometry);
    expect(input.features[0].properties).toEqual({ index: 1 }); // the input is not touched
  });
});

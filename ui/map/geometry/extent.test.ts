import type { FeatureCollection, Geometry } from "geojson";
import { describe, expect, it } from "vitest";
import { boundingBox, extentKey } from "./extent";

const fc = (...geometries: (Geometry | null)[]): FeatureCollection => ({
  type: "FeatureCollection",
  features: geometries.map(
    (geometry) => ({ type: "Feature", properties: {}, geometry }) as FeatureCollection["features"][number],
  ),
});

describe("boundingBox", () => {
  it("spans every position of every geometry kind, nested collections included", () => {
    const box = boundingBox(
      fc(
        { type: "Point", coordinates: [1, 1] },
        { type: "MultiPoint", coordinates: [[2, -3]] },
        {
          type: "LineString",
          coordinates: [
            [0.5, 2],
            [1, 4],
          ],
        },
        { type: "MultiLineString", coordinates: [[[-2, 1]]] },
        {
          type: "Polygon",
          coordinates: [
            [
              [0, 0],
              [1, 0],
              [1, 1],
              [0, 0],
            ],
          ],
        },
        {
          type: "MultiPolygon",
          coordinates: [
            [
              [
                [5, 5],
                [6, 5],
                [6, 6],
                [5, 5],
              ],
            ],
          ],
        },
        {
          type: "GeometryCollection",
          geometries: [{ type: "GeometryCollection", geometries: [{ type: "Point", coordinates: [7, -9] }] }],
        },
        null,
      ),
    );
    expect(box).toEqual([-2, -9, 7, 6]);
  });

  it("is null for an absent collection, no features, or features without positions", () => {
    expect(boundingBox(undefined)).toBeNull();
    expect(boundingBox(fc())).toBeNull();
    expect(boundingBox(fc(null, { type: "Polygon", coordinates: [] }))).toBeNull();
  });
});

describe("extentKey", () => {
  it("joins min lon, min lat, max lon, max lat in their shortest decimal form", () => {
    expect(extentKey([10, 50.5, 10.25, 51])).toBe("10,50.5,10.25,51");
    expect(extentKey([-0.1, 0.30000000000000004, 1e21, 2])).toBe("-0.1,0.30000000000000004,1e+21,2");
  });
});

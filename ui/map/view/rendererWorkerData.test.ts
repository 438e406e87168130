import type { Feature, FeatureCollection, Geometry } from "geojson";
import { describe, expect, it } from "vitest";
import { collectionFromPacked, packedBuffers, packedOf, packFeatures } from "../geometry/packedCollection";
import { PARTS_PER_FEATURE, withFewerFeatures } from "./fewerFeatures";
import { collectionOfRendererData, rendererDataOf } from "./rendererWorkerData";

const feature = (geometry: Geometry | null, properties: Feature["properties"]) =>
  ({ type: "Feature", geometry, properties }) as Feature;
const ring = (i: number) => [
  [i, 0.1],
  [i + 1.123456789012345, -0],
  [i + 1, 1e-9],
  [i, 0.1],
];
const table = (i: number) =>
  // Names are the user's, in any script.
  feature({ type: "Polygon", coordinates: [ring(i)] }, { boundary: i % 2 ? "Süd-Feld ☀" : "北区", row: i, col: 0 });
const cable = (i: number) =>
  feature(
    {
      type: "LineString",
      coordinates: [
        [i, 0],
        [i, 1],
        [i + 0.5, 1],
      ],
    },
    { index: i, length_m: 12.5 },
  );
const tables = (n: number) => Array.from({ length: n }, (_, i) => table(i));
const plain = (features: Feature[]): FeatureCollection => ({ type: "FeatureCollection", features });

/** Crosses to another thread as the layout worker and MapLibre post: the buffers handed over. */
function handOver<T>(data: T, buffers: ArrayBuffer[]): T {
  return structuredClone(data, { transfer: buffers });
}

describe("a packed collection", () => {
  it("reads as the features it was packed from, unpacked once, after crossing threads", () => {
    const features = [...tables(3), cable(7), cable(8)];
    const packed = packFeatures(features)!;
    const collection = collectionFromPacked(handOver(packed, packedBuffers(packed)));
    expect(packed.coords.byteLength).toBe(0);
    expect(collection).toEqual(plain(features));
    expect(
      Object.is(
        collection.features[0]!.geometry.type === "Polygon" && collection.features[0]!.geometry.coordinates[0]![1]![1],
        -0,
      ),
    ).toBe(true);
    expect(collection.features).toBe(collection.features);
  });

  it.each([
    ["a polygon with a hole", feature({ type: "Polygon", coordinates: [ring(0), ring(0.2)] }, {})],
    ["a multi-polygon", feature({ type: "MultiPolygon", coordinates: [[ring(0)]] }, {})],
    [
      "a position with a height",
      feature(
        {
          type: "LineString",
          coordinates: [
            [0, 0, 5],
            [1, 1, 5],
          ],
        },
        {},
      ),
    ],
    [
      "a position that is not numbers",
      feature(
        {
          type: "LineString",
          coordinates: [
            [0, 0],
            ["1", 1],
          ],
        } as unknown as Geometry,
        {},
      ),
    ],
    ["no geometry", feature(null, {})],
  ])("is not made of features with %s, which travel as they are", (_, odd) => {
    expect(packFeatures([table(0), odd])).toBeNull();
  });

  it("reaches the renderer's worker packed, and the page keeps its own", () => {
    const features = tables(PARTS_PER_FEATURE * 2 + 1);
    const collection = collectionFromPacked(packFeatures(features)!);
    const sent = rendererDataOf(collection);
    expect(sent.features).toEqual([]);
    const toWorker = () => {
      const data = rendererDataOf(collection);
      return handOver(
        data,
        packedBuffers((data as unknown as { packedFeatures: Parameters<typeof packedBuffers>[0] }).packedFeatures),
      );
    };
    const inWorker = collectionOfRendererData(toWorker()) as FeatureCollection;
    // The worker draws the shapes; the styles read no properties.
    expect(inWorker).toEqual(withFewerFeatures(plain(features.map((f) => ({ ...f, properties: {} })))));
    // Handing over emptied only the copy: the collection can be sent again (a theme switch does)
    // and still reads whole.
    expect(packedOf(collection)!.coords.byteLength).toBeGreaterThan(0);
    expect(collectionOfRendererData(toWorker())).toEqual(inWorker);
    expect(collection.features).toEqual(features);
  });

  it("leaves other data as they were: plain collections grouped on the page, anything else untouched", () => {
    const many = plain(tables(PARTS_PER_FEATURE + 1));
    expect(rendererDataOf(many)).toEqual(withFewerFeatures(many));
    const few = plain(tables(2));
    expect(rendererDataOf(few)).toBe(few);
    for (const data of [few, "https://example.test/data.json", null]) expect(collectionOfRendererData(data)).toBe(data);
  });
});

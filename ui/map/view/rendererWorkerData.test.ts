import type { Feature, FeatureCollection } from "geojson";
import { describe, expect, it } from "vitest";
import { collectionFromJson, featuresJsonOf, featuresToJson } from "../geometry/jsonCollection";
import { PARTS_PER_FEATURE, withFewerFeatures } from "./fewerFeatures";
import { collectionOfRendererData, rendererDataOf } from "./rendererWorkerData";

const table = (i: number): Feature => ({
  type: "Feature",
  geometry: { type: "Polygon", coordinates: [[[i, 0], [i + 1, 0], [i + 1, 1], [i, 0]]] },
  // Names are the user's: any script, so the JSON must be real UTF-8.
  properties: { boundary: i % 2 ? "Süd-Feld ☀" : "北区", row: i, col: 0 },
});
const tables = (n: number) => Array.from({ length: n }, (_, i) => table(i));
const plain = (features: Feature[]): FeatureCollection => ({ type: "FeatureCollection", features });

/** Crosses to the renderer's worker as MapLibre posts its messages: array buffers transferred. */
function toWorker<T>(data: T): T {
  const buffers = Object.values(data as object).filter((v): v is ArrayBuffer => v instanceof ArrayBuffer);
  return structuredClone(data, { transfer: buffers });
}

describe("a collection held as JSON", () => {
  it("reads as the features it was made from, parsed once", () => {
    const features = tables(3);
    const collection = collectionFromJson(featuresToJson(features));
    expect(collection).toEqual(plain(features));
    expect(collection.features).toBe(collection.features);
    expect(JSON.parse(JSON.stringify(collection))).toEqual(plain(features));
  });

  it("reaches the renderer's worker as its JSON, and the page keeps its own", () => {
    const features = tables(PARTS_PER_FEATURE * 2 + 1);
    const collection = collectionFromJson(featuresToJson(features));
    const sent = rendererDataOf(collection);
    expect(sent.features).toEqual([]);
    const inWorker = collectionOfRendererData(toWorker(sent));
    expect(inWorker).toEqual(withFewerFeatures(plain(features)));
    // The transfer emptied only the copy: the collection can be sent again (a theme switch does)
    // and still reads whole.
    expect(featuresJsonOf(collection)!.byteLength).toBeGreaterThan(0);
    expect(collectionOfRendererData(toWorker(rendererDataOf(collection)))).toEqual(inWorker);
    expect(collection.features).toEqual(features);
  });

  it("leaves other data as they were: plain collections grouped on the page, anything else untouched", () => {
    const many = plain(tables(PARTS_PER_FEATURE + 1));
    expect(rendererDataOf(many)).toEqual(withFewerFeatures(many));
    const few = plain(tables(2));
    expect(rendererDataOf(few)).toBe(few);
    for (const data of [few, "https://example.test/data.json", null, { type: "FeatureCollection", features: [], featuresJson: "[]" }]) {
      expect(collectionOfRendererData(data)).toBe(data);
    }
  });
});

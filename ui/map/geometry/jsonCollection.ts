// A feature collection that arrives as JSON (from a worker) and is drawn by the map's own worker:
// parsing it on the page, only for the renderer to copy it back off the page object by object,
// held the window for seconds on a large layout. The collection keeps its JSON as UTF-8 bytes, which
// move between threads without being copied; the map renderer hands them on as they are, and the
// features are parsed only if something on the page reads them. Such a collection must not be
// changed: its JSON would no longer match it.
import type { Feature, FeatureCollection } from "geojson";

const jsonOfCollection = new WeakMap<FeatureCollection, ArrayBuffer>();

/** The UTF-8 JSON of `features`, ready to be handed to another thread. */
export function featuresToJson(features: readonly Feature[]): ArrayBuffer {
  return new TextEncoder().encode(JSON.stringify(features)).buffer as ArrayBuffer;
}

/** The features of UTF-8 JSON made by `featuresToJson`. */
export function featuresFromJson(json: ArrayBuffer): Feature[] {
  return JSON.parse(new TextDecoder().decode(json)) as Feature[];
}

/** A FeatureCollection of the features in `json` (see featuresToJson), parsed on first read. */
export function collectionFromJson(json: ArrayBuffer): FeatureCollection {
  const collection = { type: "FeatureCollection" } as FeatureCollection;
  Object.defineProperty(collection, "features", {
    enumerable: true,
    configurable: true,
    get() {
      const features = featuresFromJson(json);
      Object.defineProperty(collection, "features", { value: features, enumerable: true, writable: false, configurable: false });
      return features;
    },
  });
  jsonOfCollection.set(collection, json);
  return collection;
}

/** The JSON of a collection made by `collectionFromJson`; not to be transferred (copy it first). */
export function featuresJsonOf(collection: FeatureCollection): ArrayBuffer | undefined {
  return jsonOfCollection.get(collection);
}

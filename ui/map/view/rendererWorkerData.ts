// How the map renderer's worker receives a collection that the page holds as JSON (see
// collectionFromJson): the page sends a stand-in collection carrying a copy of the JSON bytes, which
// the renderer transfers to its worker instead of copying every object; the worker parses them
// there and draws them with fewer, multi-part features (see withFewerFeatures).
import type { FeatureCollection } from "geojson";
import { featuresFromJson, featuresJsonOf } from "../geometry/jsonCollection";
import { withFewerFeatures } from "./fewerFeatures";

const JSON_KEY = "featuresJson";

/** What the page hands the renderer for `collection`. */
export function rendererDataOf(collection: FeatureCollection): FeatureCollection {
  const json = featuresJsonOf(collection);
  if (json === undefined) return withFewerFeatures(collection);
  // A copy: the renderer transfers what it is given, and the page keeps the collection's own.
  return { type: "FeatureCollection", features: [], [JSON_KEY]: json.slice(0) } as FeatureCollection;
}

/** In the worker: the collection a stand-in stands for; other data as they are. */
export function collectionOfRendererData(data: unknown): unknown {
  const json = typeof data === "object" && data !== null ? (data as Record<string, unknown>)[JSON_KEY] : undefined;
  // Checked by its tag: an array buffer from another realm is not an instance of this one's.
  if (Object.prototype.toString.call(json) !== "[object ArrayBuffer]") return data;
  return withFewerFeatures({ type: "FeatureCollection", features: featuresFromJson(json as ArrayBuffer) });
}

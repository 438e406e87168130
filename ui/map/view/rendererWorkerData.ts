// How the map renderer's worker receives a collection that the page holds packed (see
// collectionFromPacked): the page sends a stand-in collection carrying a copy of the packed
// features, whose buffers the renderer hands over to its worker instead of copying every object;
// the worker unpacks the shapes there and draws them with fewer, multi-part features (see
// withFewerFeatures). The styles read no properties, so the worker leaves them out.
import type { FeatureCollection } from "geojson";
import { copyPacked, packedOf, unpackFeatures, type PackedFeatures } from "../geometry/packedCollection";
import { withFewerFeatures } from "./fewerFeatures";

const PACKED_KEY = "packedFeatures";

/** What the page hands the renderer for `collection`. */
export function rendererDataOf(collection: FeatureCollection): FeatureCollection {
  const packed = packedOf(collection);
  if (packed === undefined) return withFewerFeatures(collection);
  // A copy: the renderer hands over the buffers it is given, and the page keeps the collection's own.
  return { type: "FeatureCollection", features: [], [PACKED_KEY]: copyPacked(packed) } as FeatureCollection;
}

/** In the worker: the collection a stand-in stands for; other data as they are. */
export function collectionOfRendererData(data: unknown): unknown {
  const packed = typeof data === "object" && data !== null ? (data as Record<string, unknown>)[PACKED_KEY] : undefined;
  if (typeof packed !== "object" || packed === null) return data;
  return withFewerFeatures({ type: "FeatureCollection", features: unpackFeatures(packed as PackedFeatures, false) });
}

import type { FeatureCollection } from "geojson";

/** The collection every map source starts with and every absent input stands for. */
export const EMPTY_COLLECTION: FeatureCollection = Object.freeze({
  type: "FeatureCollection",
  features: Object.freeze([]) as unknown as FeatureCollection["features"],
}) as FeatureCollection;

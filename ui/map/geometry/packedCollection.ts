// A feature collection that crosses between threads packed: the positions of all its features in
// one Float64Array, their properties as UTF-8 JSON. Typed arrays and buffers move between threads
// without being copied, and packing and unpacking numbers costs far less than writing and reading
// them as JSON text or copying them object by object. A downloaded layout comes from its worker
// packed, stays packed on the page (its features are unpacked only if something there reads them)
// and goes to the map renderer's worker packed. Such a collection must not be changed: its packed
// form would no longer match it.
import type { Feature, FeatureCollection, GeoJsonProperties, Position } from "geojson";

/** What a packed feature is: a Polygon of one ring, or a LineString. */
const RING = 0;
const LINE_STRING = 1;
type Kind = typeof RING | typeof LINE_STRING;

export interface PackedFeatures {
  /** Per feature, its kind (RING or LINE_STRING). */
  kinds: Uint8Array;
  /** Per feature, the index of the position after its last one. */
  ends: Uint32Array;
  /** Longitude and latitude of every position, feature after feature. */
  coords: Float64Array;
  /** UTF-8 JSON of the array of every feature's properties. */
  properties: ArrayBuffer;
}

const isPosition = (p: unknown): p is Position =>
  Array.isArray(p) && p.length === 2 && typeof p[0] === "number" && typeof p[1] === "number";

/** The positions a feature's geometry packs as, or null when it is not of a packable kind. */
function positionsOf(feature: Feature): { kind: Kind; positions: unknown[] } | null {
  const g = feature.geometry;
  if (g?.type === "Polygon" && g.coordinates.length === 1 && Array.isArray(g.coordinates[0]))
    return { kind: RING, positions: g.coordinates[0] };
  if (g?.type === "LineString" && Array.isArray(g.coordinates)) return { kind: LINE_STRING, positions: g.coordinates };
  return null;
}

/**
 * The features packed; null unless every one is a one-ring Polygon or a LineString whose positions
 * are pairs of numbers (anything else is left to travel as it is).
 */
export function packFeatures(features: readonly Feature[]): PackedFeatures | null {
  let count = 0;
  for (const feature of features) {
    const found = positionsOf(feature);
    if (!found || !found.positions.every(isPosition)) return null;
    count += found.positions.length;
  }
  const kinds = new Uint8Array(features.length);
  const ends = new Uint32Array(features.length);
  const coords = new Float64Array(count * 2);
  let at = 0;
  features.forEach((feature, i) => {
    const { kind, positions } = positionsOf(feature)!;
    kinds[i] = kind;
    for (const [x, y] of positions as Position[]) {
      coords[at++] = x!;
      coords[at++] = y!;
    }
    ends[i] = at / 2;
  });
  const properties = new TextEncoder().encode(JSON.stringify(features.map((f) => f.properties))).buffer as ArrayBuffer;
  return { kinds, ends, coords, properties };
}

/** The features back, with their properties, or with none where the reader needs only shapes. */
export function unpackFeatures(packed: PackedFeatures, withProperties = true): Feature[] {
  const { kinds, ends, coords } = packed;
  const properties = withProperties
    ? (JSON.parse(new TextDecoder().decode(packed.properties)) as GeoJsonProperties[])
    : null;
  const features: Feature[] = new Array(kinds.length);
  let start = 0;
  for (let i = 0; i < kinds.length; i++) {
    const end = ends[i]!;
    const positions: Position[] = new Array(end - start);
    for (let p = start; p < end; p++) positions[p - start] = [coords[2 * p]!, coords[2 * p + 1]!];
    start = end;
    features[i] = {
      type: "Feature",
      geometry:
        kinds[i] === RING
          ? { type: "Polygon", coordinates: [positions] }
          : { type: "LineString", coordinates: positions },
      properties: properties ? properties[i]! : {},
    };
  }
  return features;
}

/** The buffers of a packed collection, to be handed over rather than copied. */
export function packedBuffers(packed: PackedFeatures): ArrayBuffer[] {
  return [
    packed.kinds.buffer as ArrayBuffer,
    packed.ends.buffer as ArrayBuffer,
    packed.coords.buffer as ArrayBuffer,
    packed.properties,
  ];
}

/** A copy that can be handed over while the original stays. */
export function copyPacked(packed: PackedFeatures): PackedFeatures {
  return {
    kinds: packed.kinds.slice(),
    ends: packed.ends.slice(),
    coords: packed.coords.slice(),
    properties: packed.properties.slice(0),
  };
}

const packedOfCollection = new WeakMap<FeatureCollection, PackedFeatures>();

/** A FeatureCollection of packed features, unpacked on the first read of `features`. */
export function collectionFromPacked(packed: PackedFeatures): FeatureCollection {
  const collection = { type: "FeatureCollection" } as FeatureCollection;
  Object.defineProperty(collection, "features", {
    enumerable: true,
    configurable: true,
    get() {
      const features = unpackFeatures(packed);
      Object.defineProperty(collection, "features", {
        value: features,
        enumerable: true,
        writable: false,
        configurable: false,
      });
      return features;
    },
  });
  packedOfCollection.set(collection, packed);
  return collection;
}

/** The packed features of a collection made by `collectionFromPacked`; hand over a copy only. */
export function packedOf(collection: FeatureCollection): PackedFeatures | undefined {
  return packedOfCollection.get(collection);
}

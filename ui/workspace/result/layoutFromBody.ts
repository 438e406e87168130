// The whole work of turning a downloaded layout result into what the workspace shows: decoding,
// parsing, the shape check and the derivation. Runs in the layout worker, or on the UI thread where
// no worker can be started.
import type { Feature, FeatureCollection } from "geojson";
import { S3DownloadError, type S3DownloadErrorKind } from "../../core/api/errors";
import { derivedLayoutOf, type DerivedLayout } from "./derived";
import type { LayoutGeometry } from "./geometry";
import { parseLayoutDocument } from "./parseDocument";
import { EMPTY_COLLECTION } from "../../map/geometry/collections";
import {
  collectionFromPacked,
  packedBuffers,
  packFeatures,
  type PackedFeatures,
} from "../../map/geometry/packedCollection";

export function layoutFromBody(body: ArrayBuffer): DerivedLayout {
  return derivedLayoutOf(parseLayoutDocument(new TextDecoder().decode(body)));
}

/** The map collections of a derived layout, in the order the layout worker sends them. */
export const COLLECTIONS = ["tables", "icrs", "stringInverters", "dcCables", "acCables", "las", "laCircles"] as const;
type CollectionName = (typeof COLLECTIONS)[number];

/**
 * The layout worker's messages for one body. Taking a large graph of objects from a worker holds
 * the page longer than the work it saved, and the map's own worker wants the features again: so
 * each collection comes packed (handed over, not copied: see `transferablesOf`), which the page
 * keeps as it is (see `collectionFromPacked`), and the rest last. A collection that does not pack
 * (a document with odd shapes) comes as its features.
 */
export type LayoutWorkerMessage =
  | { collection: CollectionName; packed: PackedFeatures }
  | { collection: CollectionName; features: Feature[] }
  | { layout: Omit<DerivedLayout, "geometry"> & { labels: Pick<LayoutGeometry, "icrLabels" | "laLabels"> } }
  | { failure: { kind?: S3DownloadErrorKind; status?: number; message: string } };

export function* layoutMessages(body: ArrayBuffer): Generator<LayoutWorkerMessage> {
  let derived: DerivedLayout;
  try {
    derived = layoutFromBody(body);
  } catch (err) {
    yield err instanceof S3DownloadError
      ? { failure: { kind: err.kind, status: err.status, message: err.message } }
      : { failure: { message: err instanceof Error ? err.message : String(err) } };
    return;
  }
  const { geometry, summary, flags, stringSizingWarnings } = derived;
  for (const name of COLLECTIONS) {
    const features = geometry[name].features;
    const packed = packFeatures(features);
    yield packed ? { collection: name, packed } : { collection: name, features };
  }
  yield {
    layout: {
      summary,
      flags,
      stringSizingWarnings,
      labels: { icrLabels: geometry.icrLabels, laLabels: geometry.laLabels },
    },
  };
}

/** What the page sends the layout worker: the body's pieces as they arrive, then their end. */
export type LayoutWorkerInput = ArrayBuffer | { end: true };

/** Told by its tag: an array buffer from another realm (a test's stream) is no instance of this one's. */
export const isArrayBuffer = (value: unknown): value is ArrayBuffer =>
  Object.prototype.toString.call(value) === "[object ArrayBuffer]";

/** The pieces of one body, as the layout worker collects them. */
export class BodyPieces {
  private readonly pieces: Uint8Array[] = [];

  /** Takes one input: the whole body at the end, null before it. */
  take(input: LayoutWorkerInput): ArrayBuffer | null {
    if (isArrayBuffer(input)) {
      this.pieces.push(new Uint8Array(input));
      return null;
    }
    const body = new Uint8Array(this.pieces.reduce((size, piece) => size + piece.byteLength, 0));
    let at = 0;
    for (const piece of this.pieces.splice(0)) {
      body.set(piece, at);
      at += piece.byteLength;
    }
    return body.buffer;
  }
}

/** What a message can hand over to the page instead of having it copied. */
export function transferablesOf(message: LayoutWorkerMessage): Transferable[] {
  return "packed" in message ? packedBuffers(message.packed) : [];
}

/** Puts the messages of one body back together, on the page. */
export class LayoutAssembler {
  private readonly collections: Partial<Record<CollectionName, FeatureCollection>> = {};

  /** Takes one message: the layout once complete, the failure's error, or null while more are to come. */
  take(message: LayoutWorkerMessage): { layout: DerivedLayout } | { error: Error } | null {
    if ("collection" in message) {
      this.collections[message.collection] =
        "packed" in message
          ? collectionFromPacked(message.packed)
          : { type: "FeatureCollection", features: message.features };
      return null;
    }
    if ("failure" in message) {
      const { kind, status, message: text } = message.failure;
      return { error: kind !== undefined ? new S3DownloadError(kind, status ?? 0, text) : new Error(text) };
    }
    const { summary, flags, stringSizingWarnings, labels } = message.layout;
    const collections = Object.fromEntries(
      COLLECTIONS.map((name) => [name, this.collections[name] ?? EMPTY_COLLECTION]),
    ) as Pick<LayoutGeometry, CollectionName>;
    return { layout: { geometry: { ...collections, ...labels }, summary, flags, stringSizingWarnings } };
  }
}

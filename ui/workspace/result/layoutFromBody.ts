// The whole work of turning a downloaded layout result into what the workspace shows: decoding,
// parsing, the shape check and the derivation. Runs in the layout worker, or on the UI thread where
// no worker can be started.
import type { Feature } from "geojson";
import { S3DownloadError, type S3DownloadErrorKind } from "../../core/api/errors";
import { derivedLayoutOf, type DerivedLayout } from "./derived";
import type { LayoutGeometry } from "./geometry";
import { parseLayoutDocument } from "./parseDocument";

export function layoutFromBody(body: ArrayBuffer): DerivedLayout {
  return derivedLayoutOf(parseLayoutDocument(new TextDecoder().decode(body)));
}

const COLLECTIONS = ["tables", "icrs", "stringInverters", "dcCables", "acCables", "las", "laCircles"] as const;
type CollectionName = (typeof COLLECTIONS)[number];

/**
 * The layout worker's messages for one body. The page takes each message in one task, and taking a
 * large graph of objects from a worker costs it more than parsing the same JSON: so the collections
 * come as JSON text in slices of `slice` features, each parsed in its own short task on the page,
 * and the rest last.
 */
export type LayoutWorkerMessage =
  | { features: CollectionName; slice: string }
  | { layout: Omit<DerivedLayout, "geometry"> & { labels: Pick<LayoutGeometry, "icrLabels" | "laLabels"> } }
  | { failure: { kind?: S3DownloadErrorKind; status?: number; message: string } };

/** A few milliseconds of the page's time per slice on an idle machine. */
export const FEATURES_PER_MESSAGE = 2000;

export function* layoutMessages(body: ArrayBuffer, slice = FEATURES_PER_MESSAGE): Generator<LayoutWorkerMessage> {
  let derived: DerivedLayout;
  try {
    derived = layoutFromBody(body);
  } catch (err) {
    yield err instanceof S3DownloadError
      ? { failure: { kind: err.kind, status: err.status, message: err.message } }
      : { failure: { message: err instanceof Error ? err.message : String(err) } };
    return;
  }
  const { geometry, summary, flags } = derived;
  for (const name of COLLECTIONS) {
    const features = geometry[name].features;
    for (let i = 0; i < features.length; i += slice) yield { features: name, slice: JSON.stringify(features.slice(i, i + slice)) };
  }
  yield { layout: { summary, flags, labels: { icrLabels: geometry.icrLabels, laLabels: geometry.laLabels } } };
}

/** Puts the messages of one body back together, on the page. */
export class LayoutAssembler {
  private readonly features = Object.fromEntries(COLLECTIONS.map((name) => [name, [] as Feature[]])) as Record<CollectionName, Feature[]>;

  /** Takes one message: the layout once complete, the failure's error, or null while more are to come. */
  take(message: LayoutWorkerMessage): { layout: DerivedLayout } | { error: Error } | null {
    if ("features" in message) {
      const into = this.features[message.features];
      for (const feature of JSON.parse(message.slice) as Feature[]) into.push(feature);
      return null;
    }
    if ("failure" in message) {
      const { kind, status, message: text } = message.failure;
      return { error: kind !== undefined ? new S3DownloadError(kind, status ?? 0, text) : new Error(text) };
    }
    const { summary, flags, labels } = message.layout;
    const collections = Object.fromEntries(
      COLLECTIONS.map((name) => [name, { type: "FeatureCollection", features: this.features[name] }]),
    ) as Pick<LayoutGeometry, CollectionName>;
    return { layout: { geometry: { ...collections, ...labels }, summary, flags } };
  }
}

// Everything the workspace shows of a layout result, derived once per document and shared by
// every view that asks for the same document.
import type { LayoutDocument } from "./document";
import { deriveLayoutGeometry, type LayoutGeometry } from "./geometry";
import { stringSizingWarnings } from "./stringSizing";
import { layoutFlags, summarisePlant, type LayoutFlags, type PlantSummary } from "./summary";

export interface DerivedLayout {
  geometry: LayoutGeometry;
  summary: PlantSummary | null;
  flags: LayoutFlags;
  /** The limits the layout's strings break, in words; empty when none is (or there is no check). */
  stringSizingWarnings?: string[];
}

const derivedByDocument = new WeakMap<LayoutDocument, DerivedLayout>();

export function derivedLayoutOf(doc: LayoutDocument): DerivedLayout {
  let derived = derivedByDocument.get(doc);
  if (!derived) {
    derived = {
      geometry: deriveLayoutGeometry(doc),
      summary: summarisePlant(doc),
      flags: layoutFlags(doc),
      stringSizingWarnings: stringSizingWarnings(doc),
    };
    derivedByDocument.set(doc, derived);
  }
  return derived;
}

// What the bare MapLibre page (bare.mjs) draws: the collections the workspace derives from the
// layout result, written once as plain GeoJSON files, one per source of the map's style, and the
// settings the page's address carries so that it draws them as the map view does.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { FIT_MAX_ZOOM, FIT_PADDING_PX } from "../../../ui/map/view/controller";
import { SOURCE_IDS } from "../../../ui/map/view/ids";
import { parseLayoutDocument } from "../../../ui/workspace/result/parseDocument";
import { deriveLayoutGeometry, type LayoutGeometry } from "../../../ui/workspace/result/geometry";

/** The layout's collections and the sources of the style they fill. */
const SOURCES: [keyof LayoutGeometry, string][] = [
  ["tables", SOURCE_IDS.tables],
  ["icrs", SOURCE_IDS.icrs],
  ["stringInverters", SOURCE_IDS.stringInverters],
  ["dcCables", SOURCE_IDS.dcCables],
  ["acCables", SOURCE_IDS.acCables],
  ["las", SOURCE_IDS.las],
  ["laCircles", SOURCE_IDS.laCircles],
];

/** Writes `<dir>/bare/<source id>.geojson` for each of the layout's collections; returns their total size. */
export function writeBareCollections(dir: string, resultFile: string): number {
  const geometry = deriveLayoutGeometry(parseLayoutDocument(readFileSync(resultFile, "utf8")));
  mkdirSync(join(dir, "bare"), { recursive: true });
  let bytes = 0;
  for (const [key, id] of SOURCES) {
    const text = JSON.stringify(geometry[key]);
    writeFileSync(join(dir, "bare", `${id}.geojson`), text);
    bytes += Buffer.byteLength(text);
  }
  return bytes;
}

/** The bare page's module address (relative to the server) with its settings for a map of `width` × `height`. */
export function bareModulePath(base: string, width: number, height: number): string {
  const query = new URLSearchParams({
    base,
    width: String(width),
    height: String(height),
    padding: String(FIT_PADDING_PX),
    maxZoom: String(FIT_MAX_ZOOM),
    sources: SOURCES.map(([, id]) => id).join(","),
  });
  return `bare.mjs?${query}`;
}

// Loaded on first use (dynamic import) so the renderer stays out of the first screen's script.
import { Map as MapLibreMap, ScaleControl, setWorkerUrl, type GeoJSONSource } from "maplibre-gl";
import workerUrl from "./renderer.worker.ts?worker&url";
import "maplibre-gl/dist/maplibre-gl.css";
import type { FeatureCollection } from "geojson";
import type { MapRenderer } from "./controller";
import { rendererDataOf } from "./rendererWorkerData";
import { SourceDataQueue } from "./sourceDataQueue";

// The renderer's worker (MapLibre's, extended) is shipped as a file of its own beside the bundle.
setWorkerUrl(workerUrl);

export type { MapLibreMap };

/** Creates the renderer in `container` with the canvas's fixed camera and interaction settings. */
export function createMap(container: HTMLElement, styleUrl: string): { map: MapLibreMap; renderer: MapRenderer } {
  const map = new MapLibreMap({
    container,
    style: styleUrl,
    center: [0, 0],
    zoom: 1,
    renderWorldCopies: false,
    attributionControl: false,
    dragRotate: false,
    pitchWithRotate: false,
    // The view applies its own container-resize rule.
    trackResize: false,
  });
  map.on("error", (e) => console.error("[map]", e.error ?? e));

  const sourceOf = (sourceId: string) => {
    const source = map.getSource<GeoJSONSource>(sourceId);
    return source && typeof source.setData === "function" ? source : null;
  };
  // Each source's data reach the renderer in a task of their own (see SourceDataQueue), packed or
  // as fewer, multi-part features (see rendererDataOf).
  const sourceData = new SourceDataQueue<FeatureCollection>(
    (sourceId, data) => void sourceOf(sourceId)?.setData(rendererDataOf(data)),
  );
  map.once("remove", () => sourceData.stop());

  const scaleBar = new ScaleControl({ maxWidth: 120, unit: "metric" });
  let scaleBarShown = false;

  const renderer: MapRenderer = {
    setSourceData(sourceId, data) {
      if (!sourceOf(sourceId)) return false;
      sourceData.set(sourceId, data);
      return true;
    },
    setLayerVisible(layerId, visible) {
      if (!map.getLayer(layerId)) return false;
      map.setLayoutProperty(layerId, "visibility", visible ? "visible" : "none");
      return true;
    },
    setStyle(url) {
      // A full load rather than a diff: every source starts empty and the data are pushed again.
      map.setStyle(url, { diff: false });
    },
    fitBounds([minLon, minLat, maxLon, maxLat], { padding, maxZoom, duration }) {
      map.fitBounds(
        [
          [minLon, minLat],
          [maxLon, maxLat],
        ],
        { padding, maxZoom, duration },
      );
    },
    resize() {
      map.resize();
    },
    setScaleBarVisible(visible) {
      if (visible === scaleBarShown) return;
      scaleBarShown = visible;
      if (visible) map.addControl(scaleBar, "bottom-left");
      else map.removeControl(scaleBar);
    },
    once(event, callback) {
      map.once(event, () => callback());
    },
  };
  return { map, renderer };
}

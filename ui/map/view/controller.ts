import type { FeatureCollection } from "geojson";
import { EMPTY_COLLECTION } from "../geometry/collections";
import { boundingBox, extentKey, type Extent } from "../geometry/extent";
import { CABLE_TRENCH_LAYERS, LIGHTNING_ARRESTER_LAYERS, SOURCE_IDS, styleUrlFor, type ResolvedTheme } from "./ids";
import type { LayerVisibility, MapViewData } from "./types";

/** The few renderer operations the map view needs; the MapLibre adapter implements them. */
export interface MapRenderer {
  /** Replaces a GeoJSON source's data; false when the current style has no such source. */
  setSourceData(sourceId: string, data: FeatureCollection): boolean;
  /** Sets a layer's visibility; false when the current style has no such layer. */
  setLayerVisible(layerId: string, visible: boolean): boolean;
  setStyle(url: string): void;
  fitBounds(extent: Extent, options: { padding: number; maxZoom: number; duration: number }): void;
  resize(): void;
  setScaleBarVisible(visible: boolean): void;
  /** Calls back once, at the first event of that kind. */
  once(event: "load" | "styledata", callback: () => void): void;
}

export const FIT_PADDING_PX = 60;
export const FIT_MAX_ZOOM = 18;
export const FIT_ANIMATION_MS = 600;
/** Container changes smaller than this in both dimensions are layout jitter and ignored. */
export const RESIZE_THRESHOLD_PX = 50;

const INPUT_SOURCES: [keyof MapViewData, string][] = [
  ["boundariesGeoJson", SOURCE_IDS.boundaries],
  ["obstaclesGeoJson", SOURCE_IDS.obstacles],
  ["watersGeoJson", SOURCE_IDS.waters],
  ["lineObstructionsGeoJson", SOURCE_IDS.lineObstructions],
  ["tablesGeoJson", SOURCE_IDS.tables],
  ["icrsGeoJson", SOURCE_IDS.icrs],
  ["stringInvertersGeoJson", SOURCE_IDS.stringInverters],
  ["dcCablesGeoJson", SOURCE_IDS.dcCables],
  ["acCablesGeoJson", SOURCE_IDS.acCables],
  ["lasGeoJson", SOURCE_IDS.las],
  ["laCirclesGeoJson", SOURCE_IDS.laCircles],
];

export interface ControllerOptions {
  theme: ResolvedTheme;
  /** The reset-view token when the view was created; only later values trigger a fit. */
  resetViewToken: number;
  /** Container size at creation. */
  size: { width: number; height: number };
}

/**
 * The behaviour of the one map view, independent of React and of the renderer library: holds the
 * latest inputs, pushes them once the style has loaded (and again after every style switch), fits
 * the view once per new boundary extent, and applies the reset and container-resize rules.
 */
export class MapViewController {
  private data: MapViewData = {};
  private visibility: LayerVisibility = { showAcCables: false, showLas: false };
  private ready = false;
  private destroyed = false;
  /** Key of the last extent fitted automatically; lives as long as the view. */
  private fittedExtentKey: string | null = null;
  private styleUrl: string;
  private seenResetToken: number;
  private acceptedSize: { width: number; height: number };
  /** A size change was accepted and the container has not come to rest since. */
  private followingResize = false;
  /** The view is covered (the home screen): its container's size changes are not followed. */
  private hidden = false;

  constructor(
    private readonly renderer: MapRenderer,
    options: ControllerOptions,
  ) {
    this.styleUrl = styleUrlFor(options.theme);
    this.seenResetToken = options.resetViewToken;
    this.acceptedSize = { ...options.size };
    renderer.setScaleBarVisible(false);
    renderer.once("load", () => {
      if (this.destroyed) return;
      this.pushData();
      this.applyVisibility();
      this.fitOncePerExtent();
      this.ready = true;
    });
  }

  get isReady(): boolean {
    return this.ready;
  }

  setData(data: MapViewData): void {
    const changed = INPUT_SOURCES.some(([input]) => (data[input] ?? null) !== (this.data[input] ?? null));
    this.data = { ...data };
    if (!changed) return;
    this.renderer.setScaleBarVisible((this.data.boundariesGeoJson?.features.length ?? 0) > 0);
    if (!this.ready) return;
    this.pushData();
    this.fitOncePerExtent();
  }

  setVisibility(visibility: LayerVisibility): void {
    if (visibility.showAcCables === this.visibility.showAcCables && visibility.showLas === this.visibility.showLas)
      return;
    this.visibility = { ...visibility };
    if (this.ready) this.applyVisibility();
  }

  /** Loading another style empties every source, so data and visibility are pushed again after it. */
  setTheme(theme: ResolvedTheme): void {
    const url = styleUrlFor(theme);
    if (url === this.styleUrl) return;
    this.styleUrl = url;
    this.renderer.setStyle(url);
    this.renderer.once("styledata", () => {
      if (this.destroyed) return;
      this.pushData();
      this.applyVisibility();
    });
  }

  setResetViewToken(token: number): void {
    if (token === this.seenResetToken) return;
    this.seenResetToken = token;
    const box = this.ready ? this.boundaryExtent() : null;
    if (box) this.fit(box, FIT_ANIMATION_MS);
  }

  /**
   * The container's size changed. Changes under the threshold in both dimensions are ignored; a
   * larger one resizes the renderer and refits at once. An accepted change is followed until the
   * container comes to rest (see `containerSettled`): an animated panel crosses the threshold
   * part-way through its animation, and its final size must still reach the renderer.
   */
  containerResized(width: number, height: number): void {
    if (this.hidden) return;
    const { width: w, height: h } = this.acceptedSize;
    const small = Math.abs(width - w) < RESIZE_THRESHOLD_PX && Math.abs(height - h) < RESIZE_THRESHOLD_PX;
    if (small && !this.followingResize) return;
    if (width === w && height === h) return;
    this.acceptedSize = { width, height };
    this.followingResize = true;
    this.renderer.resize();
    const box = this.boundaryExtent();
    if (box) this.fit(box, 0);
  }

  /**
   * The view is covered by the home screen, or shown again. While covered, the strips and the
   * inspector around the container leave and its size changes; those changes are not followed, so
   * when the view is shown again at the size it was left at, nothing moves. A different size then
   * (the window was resized meanwhile) passes through the resize rule; report it right after.
   */
  setHidden(hidden: boolean): void {
    this.hidden = hidden;
    this.followingResize = false;
  }

  /** The container kept its size for a whole frame: later changes face the threshold again. */
  containerSettled(): void {
    this.followingResize = false;
  }

  destroy(): void {
    this.destroyed = true;
    this.ready = false;
  }

  private pushData(): void {
    for (const [input, sourceId] of INPUT_SOURCES) {
      this.renderer.setSourceData(sourceId, this.data[input] ?? EMPTY_COLLECTION);
    }
  }

  private applyVisibility(): void {
    for (const id of CABLE_TRENCH_LAYERS) this.renderer.setLayerVisible(id, this.visibility.showAcCables);
    for (const id of LIGHTNING_ARRESTER_LAYERS) this.renderer.setLayerVisible(id, this.visibility.showLas);
  }

  private boundaryExtent(): Extent | null {
    return boundingBox(this.data.boundariesGeoJson);
  }

  private fitOncePerExtent(): void {
    const box = this.boundaryExtent();
    if (!box) return;
    const key = extentKey(box);
    if (key === this.fittedExtentKey) return;
    this.fittedExtentKey = key;
    this.fit(box, FIT_ANIMATION_MS);
  }

  private fit(box: Extent, duration: number): void {
    this.renderer.fitBounds(box, { padding: FIT_PADDING_PX, maxZoom: FIT_MAX_ZOOM, duration });
  }
}

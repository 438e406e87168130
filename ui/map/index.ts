// The map canvas: the one map view, the strips that frame it and the site geometry that feeds it.
export { MapView, type MapViewProps } from "./view/MapView";
export type { LayerVisibility, MapLabel, MapViewData } from "./view/types";
export {
  SOURCE_IDS,
  CABLE_TRENCH_LAYERS,
  LIGHTNING_ARRESTER_LAYERS,
  styleUrlFor,
  type ResolvedTheme,
} from "./view/ids";
export { useResetViewStore } from "./view/resetViewStore";
export { buildProjectGeometry, closeRing, type ProjectGeometry } from "./geometry/projectGeometry";
export { boundingBox, extentKey, type Extent } from "./geometry/extent";
export { EMPTY_COLLECTION } from "./geometry/collections";
export type { ParsedKmz, ParsedBoundary, BoundaryGeometry, LngLat } from "./geometry/wire";
export { LayerBar, type LayerBarProps } from "./layer-bar/LayerBar";
export { useLayerVisibility, layerVisibilityKey, DEFAULT_LAYER_VISIBILITY } from "./layer-bar/layerVisibility";
export { OutputsPanel, type OutputsPanelProps } from "./outputs-panel/OutputsPanel";
export { useOutputsPanelStore } from "./outputs-panel/outputsPanelStore";

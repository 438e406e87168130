import type { FeatureCollection } from "geojson";
import type { LngLat } from "../geometry/wire";

/**
 * The collections the map draws, one per GeoJSON source. The site geometry fills the first four, a
 * layout result the rest. An absent collection is drawn empty. Pass the same object while the data
 * are unchanged: a new object counts as new data.
 */
export interface MapViewData {
  boundariesGeoJson?: FeatureCollection | null;
  obstaclesGeoJson?: FeatureCollection | null;
  watersGeoJson?: FeatureCollection | null;
  lineObstructionsGeoJson?: FeatureCollection | null;
  tablesGeoJson?: FeatureCollection | null;
  icrsGeoJson?: FeatureCollection | null;
  stringInvertersGeoJson?: FeatureCollection | null;
  dcCablesGeoJson?: FeatureCollection | null;
  acCablesGeoJson?: FeatureCollection | null;
  lasGeoJson?: FeatureCollection | null;
  laCirclesGeoJson?: FeatureCollection | null;
}

export interface LayerVisibility {
  showAcCables: boolean;
  showLas: boolean;
}

/** A text drawn over the map, centred on its position. */
export interface MapLabel {
  position: LngLat;
  text: string;
}

// Source and layer ids of the two canvas styles: the contract between the style files and the code
// that fills and toggles them.

export const SOURCE_IDS = {
  boundaries: "kmz-boundaries",
  obstacles: "kmz-obstacles",
  waters: "kmz-waters",
  lineObstructions: "kmz-line-obstructions",
  tables: "kmz-tables",
  icrs: "kmz-icrs",
  stringInverters: "kmz-string-inverters",
  dcCables: "kmz-dc-cables",
  acCables: "kmz-ac-cables",
  las: "kmz-las",
  laCircles: "kmz-la-circles",
} as const;

/** Layers switched together by the "Cable trench" toggle. */
export const CABLE_TRENCH_LAYERS = ["ac-cables"] as const;
/** Layers switched together by the "Lightning arresters" toggle. */
export const LIGHTNING_ARRESTER_LAYERS = [
  "la-rects-fill",
  "la-rects-outline",
  "la-circles-fill",
  "la-circles-outline",
] as const;

export type ResolvedTheme = "light" | "dark";

export function styleUrlFor(theme: ResolvedTheme): string {
  return theme === "dark" ? "/map-styles/pv-dark.json" : "/map-styles/pv-light.json";
}

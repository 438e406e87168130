// The status bar's summary of the open project's site.
export interface SiteCounts {
  boundaries: number;
  obstacles: number;
  waterBodies: number;
  lineObstructions: number;
}

function count(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** "1 boundary · 0 obstacles · 2 water bodies · 1 line obstruction"; without a project, "No project loaded". */
export function countsText(counts: SiteCounts | null): string {
  if (!counts) return "No project loaded";
  return [
    count(counts.boundaries, "boundary", "boundaries"),
    count(counts.obstacles, "obstacle", "obstacles"),
    count(counts.waterBodies, "water body", "water bodies"),
    count(counts.lineObstructions, "line obstruction", "line obstructions"),
  ].join(" · ");
}

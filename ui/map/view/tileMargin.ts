// The band beyond a tile's edges that the renderer's tiler keeps, so that a stroke or point near the
// edge is drawn whole on both tiles. MapLibre keeps 128 px around each 512-px tile unless the source
// asks otherwise: every tile then builds and draws the shapes of a quarter tile beyond each edge,
// 2.25 times its own area, which for a large layout was a third of the worker's tile building. The
// canvas draws nothing wider than a few pixels (strokes of at most 2 px, vertex dots of 4 px with a
// 1.5 px ring), so a far narrower band draws the same picture.

/** Pixels kept beyond each tile edge. */
export const TILE_MARGIN_PX = 16;
/** The renderer's tiles are 512 px wide, `extent` units in the tiler's coordinates. */
const TILE_SIZE_PX = 512;

export interface TilerOptions {
  buffer?: number;
  extent?: number;
}

/** The tiler's options with the band narrowed to TILE_MARGIN_PX; a narrower band is kept. */
export function withTileMargin<T extends TilerOptions>(options: T): T {
  if (!options.extent || options.buffer === undefined) return options;
  return { ...options, buffer: Math.min(options.buffer, (options.extent * TILE_MARGIN_PX) / TILE_SIZE_PX) };
}

import { describe, expect, it } from "vitest";
import { TILE_MARGIN_PX, withTileMargin } from "./tileMargin";

describe("the renderer's tile margin", () => {
  it.each([
    [
      "MapLibre's default band of 128 px is narrowed",
      { buffer: 2048, extent: 8192, tolerance: 6 },
      { buffer: TILE_MARGIN_PX * 16, extent: 8192, tolerance: 6 },
    ],
    ["a narrower band is kept", { buffer: 64, extent: 8192 }, { buffer: 64, extent: 8192 }],
    ["options without a band are left as they are", { extent: 8192 }, { extent: 8192 }],
    ["options without an extent are left as they are", { buffer: 2048 }, { buffer: 2048 }],
  ])("%s", (_, options, expected) => {
    expect(withTileMargin(options)).toEqual(expected);
  });

  it("is wider than anything the canvas draws across an edge", async () => {
    const widest = (style: { layers: { paint?: Record<string, unknown> }[] }) =>
      Math.max(
        ...style.layers.map(({ paint = {} }) => {
          const number = (key: string) => (typeof paint[key] === "number" ? (paint[key] as number) : 0);
          return Math.max(number("line-width") / 2, number("circle-radius") + number("circle-stroke-width"));
        }),
      );
    for (const theme of ["pv-dark", "pv-light"]) {
      const style = (await import(`../../map-styles/${theme}.json`)).default;
      expect(widest(style), theme).toBeGreaterThan(0);
      expect(widest(style) * 2, theme).toBeLessThanOrEqual(TILE_MARGIN_PX);
    }
  });
});

import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

const css = readFileSync(resolve(import.meta.dirname, "tokens.css"), "utf8");

function block(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf("\n}", start));
  const tokens = new Map<string, string>();
  for (const m of body.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)) tokens.set(m[1]!, m[2]!.trim());
  return tokens;
}

const light = block(":root");
const dark = block('[data-theme="dark"]');

describe("design tokens", () => {
  it("defines every token once in light, and dark overrides only colours and shadows", () => {
    expect(light.size).toBe(94);
    expect(dark.size).toBe(46);
    for (const name of dark.keys()) {
      expect(light.has(name), name).toBe(true);
      expect(name).toMatch(/^--(surface|text|border|accent|success|warning|error|canvas|shadow)-/);
    }
  });

  it("keeps the selected table colour in both themes while the table fill changes", () => {
    expect(light.get("--canvas-table-fill-selected")).toBe("#d36e31");
    expect(dark.has("--canvas-table-fill-selected")).toBe(false);
    expect([light.get("--canvas-table-fill"), dark.get("--canvas-table-fill")]).toEqual(["#3f5d7a", "#6a89ab"]);
  });

  it("turns motion off for a reduced-motion preference", () => {
    expect(css).toMatch(
      /@media \(prefers-reduced-motion: reduce\)[\s\S]*animation-duration: 0s[\s\S]*scroll-behavior: auto/,
    );
  });
});

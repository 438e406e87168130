import { describe, expect, it } from "vitest";
import { ageText, sizeText } from "./format";

describe("support texts", () => {
  const now = Date.parse("2026-03-30T12:00:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();

  it.each([
    [59, "just now"],
    [60, "1m ago"],
    [3599, "59m ago"],
    [3600, "1h ago"],
    [86399, "23h ago"],
    [86400, "1d ago"],
    [7 * 86400 - 1, "6d ago"],
    [7 * 86400, "1w ago"],
    [35 * 86400 - 1, "4w ago"],
  ])("%i s ago reads %s", (seconds, text) => {
    expect(ageText(ago(seconds), now)).toBe(text);
  });

  it("gives the date from five weeks on", () => {
    const expected = new Date(now - 35 * 86400_000).toLocaleDateString(undefined, {
      month: "short",
      day: "numeric",
      year: "numeric",
    });
    expect(ageText(ago(35 * 86400), now)).toBe(expected);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

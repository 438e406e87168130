import { describe, expect, it } from "vitest";
import { progressText } from "./progressText";

describe("download progress text", () => {
  it.each([
    [0, 0, "0 B"],
    [1023, 0, "1023 B"],
    [1024, 0, "1 KB"],
    [1_048_575, 0, "1024 KB"],
    [1_048_576, 0, "1.0 MB"],
    [512, 2048, "512 B / 2 KB · 25%"],
    [734_003, 52_428_800, "717 KB / 50.0 MB · 1%"],
    [52_428_800, 52_428_800, "50.0 MB / 50.0 MB · 100%"],
    [60_000_000, 52_428_800, "57.2 MB / 50.0 MB · 100%"],
    [1500, 1000, "1 KB / 1000 B · 100%"],
  ])("%i of %i reads %s", (done, total, text) => {
    expect(progressText(done, total)).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { HardwareFileTooLargeError, sizeText } from "./fileLimit";
import { inverterSortKeys, moduleSortKeys, searchFiles, sortFiles, type SortOrder } from "./rows";
import { inverterFile, moduleFile } from "./testing";

const ids = (rows: { id: string }[]) => rows.map((r) => r.id);

describe("library rules", () => {
  it("writes sizes in B, KB and MB", () => {
    const cases: [number, string][] = [
      [0, "0 B"],
      [1023, "1023 B"],
      [1024, "1.0 KB"],
      [307200, "300.0 KB"],
      [1048575, "1024.0 KB"],
      [1048576, "1.0 MB"],
      [5 * 1048576 + 104858, "5.1 MB"],
    ];
    for (const [bytes, text] of cases) expect(sizeText(bytes)).toBe(text);
  });

  it("refuses a large file with the quoted name, the size and the kind's extension", () => {
    const e = new HardwareFileTooLargeError("datasheet.pan", 307200, "pan");
    expect(e).toBeInstanceOf(Error);
    expect(e.sizeBytes).toBe(307200);
    expect(e.message).toBe(
      '"datasheet.pan" is 300.0 KB — too large for a .pan file. PAN files are typically 1–4 KB which you can request the ' +
        "manufacturer to send you. Make sure you've picked the actual .pan file (not a datasheet PDF or other document).",
    );
    expect(new HardwareFileTooLargeError("x.OND", 2 * 1048576, "ond").message).toMatch(
      /^"x.OND" is 2.0 MB — too large for a .ond file\./,
    );
  });

  it("sorts newest first until a column is chosen; a bifacial file without factor sorts as 1", () => {
    const rows = [
      moduleFile({ id: "mono", isBifacial: false, bifacialityFactor: null, createdAt: "2026-01-03T00:00:00Z" }),
      moduleFile({ id: "phi-0.7", bifacialityFactor: 0.7, createdAt: "2026-01-01T00:00:00Z" }),
      moduleFile({ id: "phi-unknown", bifacialityFactor: null, createdAt: "2026-01-04T00:00:00Z" }),
      moduleFile({ id: "phi-0.9", bifacialityFactor: 0.9, createdAt: "2026-01-02T00:00:00Z" }),
    ];
    expect(ids(sortFiles(rows, null, moduleSortKeys))).toEqual(["phi-unknown", "mono", "phi-0.9", "phi-0.7"]);
    const asc: SortOrder = { column: "bifacial", direction: "asc" };
    expect(ids(sortFiles(rows, asc, moduleSortKeys))).toEqual(["mono", "phi-0.7", "phi-0.9", "phi-unknown"]);
  });

  it("puts inverters without a Euro efficiency last in both directions", () => {
    const rows = [
      inverterFile({ id: "none", efficiencyEuroPct: null }),
      inverterFile({ id: "97", efficiencyEuroPct: 97 }),
      inverterFile({ id: "99", efficiencyEuroPct: 99 }),
    ];
    expect(ids(sortFiles(rows, { column: "efficiency", direction: "asc" }, inverterSortKeys))).toEqual([
      "97",
      "99",
      "none",
    ]);
    expect(ids(sortFiles(rows, { column: "efficiency", direction: "desc" }, inverterSortKeys))).toEqual([
      "99",
      "97",
      "none",
    ]);
  });

  it("searches one joined text of manufacturer, model and file name, ignoring case", () => {
    const rows = [
      moduleFile({ id: "a" }),
      moduleFile({ id: "b", manufacturer: "Other", originalFileName: "x-test.pan" }),
    ];
    expect(ids(searchFiles(rows, "rd TEST sw-5"))).toEqual(["a"]);
    expect(ids(searchFiles(rows, "TEST"))).toEqual(["a", "b"]);
    expect(ids(searchFiles(rows, "580-BG module.PAN"))).toEqual(["a"]);
    expect(ids(searchFiles(rows, "  "))).toEqual(["a", "b"]);
  });
});

import { describe, expect, it } from "vitest";
import { boundarySummary, compactAge, countsLine, formatLocation, greeting } from "./format";
import { outlineView } from "./outline";
import { canSaveName, deleteConfirmed } from "./projectMutations";
import { filterRows, nextSort, pageOf, recentProjects, sortRows, type SortOrder } from "./projectRows";

const NOW = Date.parse("2026-03-10T12:00:00Z");

describe("compact ages", () => {
  it.each([
    [null, "—"],
    ["yesterday-ish", "—"],
    ["2026-03-10T11:59:01Z", "just now"],
    ["2026-03-10T11:00:00Z", "1h ago"],
    ["2026-03-10T11:00:01Z", "59m ago"],
    ["2026-03-03T12:00:01Z", "6d ago"],
    ["2026-03-03T12:00:00Z", "2026-03-03"],
  ])("%s → %s", (ts, text) => expect(compactAge(ts, NOW)).toBe(text));
});

describe("greeting", () => {
  it.each([
    [4, "  Ada  Lovelace ", null, "Hello, Ada"],
    [5, null, " grace@navy.mil", "Good morning, Grace"],
    [12, "", "", "Good afternoon, there"],
    [21, "   ", "x@y", "Good evening, X"],
    [22, "Ada", null, "Hello, Ada"],
  ])("at %i h", (hour, name, email, text) => expect(greeting(hour, name, email)).toBe(text));
});

describe("counts and places", () => {
  it("joins present counts with singulars at one", () => {
    expect(countsLine({ boundaries: 1, obstacles: 0, waters: 2, lines: 1 })).toBe(
      "1 boundary · 0 obstacles · 2 water bodies · 1 line obstruction",
    );
    expect(countsLine({ boundaries: 3, obstacles: null })).toBe("3 boundaries");
    expect(boundarySummary({ boundaries: 1, obstacles: 1, waters: 0, lines: 2 })).toBe(
      "1 plot · 1 obstacle · 2 line obstructions",
    );
  });

  it("writes hemispheres by sign", () => {
    expect(formatLocation(0, 0)).toBe("0.0000°N, 0.0000°E");
    expect(formatLocation(-30.65, -0.123456)).toBe("30.6500°S, 0.1235°W");
  });
});

describe("projects table rows", () => {
  const rows = [
    { name: "beta", runsCount: 2, lastRunAt: "2026-03-01T00:00:00Z", updatedAt: "2026-03-01T00:00:00Z" },
    { name: "Alpha", runsCount: 0, lastRunAt: null, updatedAt: "2026-03-05T00:00:00Z" },
    { name: "gamma", runsCount: 5, lastRunAt: "2026-03-09T00:00:00Z", updatedAt: "bad" },
  ];
  const names = (order: SortOrder) => sortRows(rows, order).map((r) => r.name);

  it("puts rows without a value last in both directions", () => {
    expect(names({ column: "lastRun", direction: "desc" })).toEqual(["gamma", "beta", "Alpha"]);
    expect(names({ column: "lastRun", direction: "asc" })).toEqual(["beta", "gamma", "Alpha"]);
    expect(names({ column: "updated", direction: "asc" })).toEqual(["beta", "Alpha", "gamma"]);
  });

  it("compares names as lower-cased text and runs numerically", () => {
    expect(names({ column: "name", direction: "asc" })).toEqual(["Alpha", "beta", "gamma"]);
    expect(names({ column: "runs", direction: "desc" })).toEqual(["gamma", "beta", "Alpha"]);
  });

  it("gives the palette the projects in the table's first order, not the service's", () => {
    // The service lists by last update; the table (and so the recents) puts the latest run first.
    const fromService = [
      { id: "a", name: "Alpha", runsCount: 0, lastRunAt: null, updatedAt: "2026-03-09T00:00:00Z" },
      { id: "b", name: "beta", runsCount: 1, lastRunAt: "2026-03-01T00:00:00Z", updatedAt: "2026-03-08T00:00:00Z" },
      { id: "c", name: "gamma", runsCount: 3, lastRunAt: "2026-03-07T00:00:00Z", updatedAt: "2026-03-07T00:00:00Z" },
    ];
    expect(recentProjects(fromService)).toEqual([
      { projectId: "c", name: "gamma" },
      { projectId: "b", name: "beta" },
      { projectId: "a", name: "Alpha" },
    ]);
  });

  it("flips the sorted column and sorts a new one ascending", () => {
    expect(nextSort({ column: "lastRun", direction: "desc" }, "lastRun").direction).toBe("asc");
    expect(nextSort({ column: "lastRun", direction: "desc" }, "name")).toEqual({ column: "name", direction: "asc" });
  });

  it("searches the trimmed query in names, ignoring case, and pages by ten", () => {
    expect(filterRows(rows, "  AM ").map((r) => r.name)).toEqual(["gamma"]);
    const many = Array.from({ length: 23 }, (_, i) => i);
    expect(pageOf(many, 2)).toMatchObject({ rows: [20, 21, 22], first: 21, last: 23, pages: 3 });
    expect(pageOf([], 0)).toMatchObject({ first: 0, last: 0, pages: 1 });
  });
});

it("draws outlines north up with the longer side at 1000 and the padding around", () => {
  const view = outlineView(
    [
      [
        [10, 50],
        [12, 50],
        [12, 51],
      ],
    ],
    0.06,
  )!;
  expect(view.viewBox).toBe("-60 -60 1120 620");
  expect(
    view.path([
      [10, 51],
      [12, 50],
    ]),
  ).toBe("M0.0 0.0L1000.0 500.0Z");
  expect(outlineView([[[5, 5]]], 0.04)!.viewBox).toBe("-40 -40 1080 1080");
  expect(outlineView([], 0.04)).toBeNull();
});

describe("rename and delete enablement", () => {
  const long = (n: number) => "x".repeat(n);
  it.each([
    [long(200), "old", false, true],
    [long(201), "old", false, false],
    ["  old ", "old", false, false],
    ["   ", "old", false, false],
    ["new", "old", true, false],
  ])("name %#", (text, current, busy, ok) => expect(canSaveName(text, current, busy)).toBe(ok));

  it.each([
    ["DELETE", true],
    [" delete ", true],
    ["delete it", false],
    ["", false],
  ])("%j confirms: %s", (text, ok) => expect(deleteConfirmed(text)).toBe(ok));
});

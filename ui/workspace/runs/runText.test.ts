import { describe, expect, it } from "vitest";
import type { RunSlice } from "../../core/schemas/projects";
import { chooseSelectedRun } from "./selectedRun";
import {
  activeRunLine,
  cableCalcEstimate,
  displayStatus,
  finalRunLine,
  progressText,
  runAgeText,
  runDurationText,
  runNumbers,
  sliceRow,
  spanText,
} from "./runText";

const T0 = "2026-01-05T10:00:00.000Z";
const at = (s: number) => new Date(Date.parse(T0) + s * 1000).toISOString();
let n = 0;
function slice(
  status: string,
  startedAt: string | null = null,
  completedAt: string | null = null,
  plotIndex = 0,
): RunSlice {
  return { id: `s${n++}`, plotIndex, status, thumbnailBlobUrl: null, startedAt, completedAt };
}
const done = (a: number, b: number) => slice("DONE", at(a), at(b));

describe("run texts", () => {
  it.each([
    [0, "0s"],
    [-5000, "0s"],
    [59_400, "59s"],
    [59_600, "1m"],
    [120_000, "2m"],
    [125_000, "2m 5s"],
  ])("a span of %i ms reads %s", (ms, text) => expect(spanText(ms)).toBe(text));

  it.each([
    ["no run yet", null, "Queued…"],
    ["a run without slices", { status: "QUEUED", slices: [] }, "Queued…"],
    [
      "slices under way",
      { status: "RUNNING", slices: [done(0, 5), slice("RUNNING"), slice("QUEUED")] },
      "Computing — 1 of 3 done",
    ],
    ["every slice done, still running", { status: "RUNNING", slices: [done(0, 5), done(0, 9)] }, "Stitching results…"],
    ["a finished run whose layout loads", { status: "DONE", slices: [] }, "Loading layout…"],
  ] as const)("the canvas overlay for %s", (_, run, text) => {
    expect(progressText(run as never)).toBe(text);
  });

  it.each([
    [[], "Generating layout — 0 of 0 boundaries done"],
    [[slice("RUNNING")], "Generating layout — 0 of 1 boundary done"],
    [[done(0, 1), slice("QUEUED")], "Generating layout — 1 of 2 boundaries done"],
    [[done(0, 1)], "Stitching results…"],
  ] as [RunSlice[], string][])("the header of an active run %#", (slices, text) =>
    expect(activeRunLine(slices)).toBe(text),
  );

  it.each([
    ["DONE", [done(0, 30), done(10, 95)], null, "All 2 boundaries done in 1m 35s"],
    ["DONE", [done(0, 4)], null, "All 1 boundary done in 4s"],
    ["DONE", [slice("DONE")], null, "All 1 boundary done"],
    ["DONE", [done(0, 30), slice("FAILED", at(0), at(40)), done(0, 20)], null, "2 of 3 done in 40s — 1 failed"],
    [
      "CANCELLED",
      [done(0, 30), slice("CANCELLED"), slice("RUNNING", at(1))],
      null,
      "Cancelled — 1 of 3 done before stop",
    ],
    ["FAILED", [], "no boundary", "Layout failed — no boundary"],
    ["FAILED", [], null, "Layout failed"],
    ["paused", [], null, null],
  ] as [string, RunSlice[], string | null, string | null][])(
    "the summary of a %s run %#",
    (status, slices, failureReason, text) => {
      expect(finalRunLine({ status, slices, failureReason })).toBe(text);
    },
  );

  const now = Date.parse(at(75));
  it.each([
    [slice("QUEUED", null, null, 0), false, { label: "Plot 1", icon: "queued", text: "queued" }],
    [slice("CANCELLED", null, null, 2), false, { label: "Plot 3", icon: "cancelled", text: "skipped" }],
    [slice("FAILED"), false, { label: "Plot 1", icon: "failed", text: "failed" }],
    [slice("RUNNING", at(0)), false, { label: "Plot 1", icon: "running", text: "running (1m 15s)" }],
    [slice("RUNNING", "not a time"), false, { label: "Plot 1", icon: "running", text: "running" }],
    [slice("RUNNING", at(0)), true, { label: "Plot 1", icon: "cancelled", text: "interrupted" }],
    [done(3, 10), false, { label: "Plot 1", icon: "done", text: "done (7s)" }],
    [slice("DONE", at(3)), false, { label: "Plot 1", icon: "done", text: "done" }],
  ] as [RunSlice, boolean, object][])("slice row %#", (s, final, row) => expect(sliceRow(s, now, final)).toEqual(row));

  it.each([
    [2, "Estimated 1–2 min."],
    [3, "Estimated 2–4 min."],
    [4, "Estimated 2–4 min."],
    [6, "Estimated 3–8 min."],
    [7, "Estimated 5+ min."],
  ])("the cable-calc estimate for %i boundaries", (count, text) => expect(cableCalcEstimate(count)).toBe(text));

  it.each([
    ["done", "DONE"],
    ["CANCELLED", "CANCELLED"],
    ["paused", "RUNNING"],
  ])("status %s is shown as %s", (status, shown) => expect(displayStatus(status)).toBe(shown));
});

describe("run numbers, durations and the selection rule", () => {
  const run = (id: string, createdAt: string, number?: number) => ({ id, createdAt, number });

  it.each([
    ["every run numbered: the service's numbers", [run("a", at(0), 4), run("b", at(5), 9)], { a: 4, b: 9 }],
    [
      "two runs numbered 1 and one without: creation order",
      [run("c", at(9), 1), run("a", at(0), 1), run("b", at(5))],
      { a: 1, b: 2, c: 3 },
    ],
    ["a number 0: creation order", [run("b", at(5), 0), run("a", at(0), 2)], { a: 1, b: 2 }],
  ] as [string, ReturnType<typeof run>[], Record<string, number>][])("%s", (_, runs, expected) => {
    expect(Object.fromEntries(runNumbers(runs))).toEqual(expected);
  });

  const now = Date.parse(at(600));
  it.each([
    ["DONE", { allSlicesCompletedAt: at(65) }, "1m 05s"],
    ["CANCELLED", { cancelledAt: at(9) }, "0m 09s"],
    ["FAILED", { failedAt: at(-10) }, "0m 00s"],
    ["FAILED", { failedAt: null }, "—"],
    ["RUNNING", {}, "10m 00s"],
    ["paused", {}, "10m 00s"],
    ["DONE", { allSlicesCompletedAt: "garbled" }, "—"],
  ] as [string, object, string][])("the duration of a %s run %#", (status, times, text) => {
    expect(runDurationText({ status, createdAt: T0, ...times }, now)).toBe(text);
  });

  it.each([
    [at(0), "10m ago"],
    [at(590), "just now"],
    ["garbled", ""],
    ["", ""],
    [null, ""],
  ] as [string | null, string][])("the age of a run created at %j reads %j", (createdAt, text) => {
    expect(runAgeText(createdAt, now)).toBe(text);
  });

  const runs = [run("old", at(0)), run("new", at(50)), run("mid", at(20))];
  it.each([
    ["a stored run that exists stays", "mid", runs, "mid"],
    ["a stored run that is gone falls back to the newest", "gone", runs, "new"],
    ["nothing stored: the newest", null, runs, "new"],
    ["no runs: none", "old", [], null],
  ] as [string, string | null, ReturnType<typeof run>[], string | null][])("%s", (_, stored, list, chosen) => {
    expect(chooseSelectedRun(stored, list)).toBe(chosen);
  });
});

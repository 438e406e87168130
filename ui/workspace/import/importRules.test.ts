import { describe, expect, it } from "vitest";
import { fileNameOf, projectNameFromFile } from "./fileName";
import { findingDetailLines, findingText, readValidationFailures } from "./findings";
import { sha256Hex } from "./sha256";
import { importErrorMessage, noteStepTimes, stepDuration, stepStatus, type CreateStage } from "./stages";

describe("project name from the picked file", () => {
  it.each([
    ["Site A.KMZ", "Site A"],
    ["plan.kmz.kmz", "plan.kmz"],
    [" Site B .kml ", "Site B "],
    ["notes.kmzx", "notes.kmzx"],
    [".kml", ""],
  ])("%j gives %j", (file, name) => expect(projectNameFromFile(file)).toBe(name));

  it("takes the last component after either separator", () => {
    expect(fileNameOf("C:\\sites\\a/b\\Plot.kmz")).toBe("Plot.kmz");
    expect(fileNameOf("/home/ada/x.kml")).toBe("x.kml");
  });
});

it("hashes in the page as 64 lower-case hex digits", async () => {
  const bytes = new Uint8Array(new TextEncoder().encode("abc"));
  expect(await sha256Hex(bytes)).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
});

describe("step states", () => {
  const row = (stage: CreateStage) => (["uploading", "creating", "parsing"] as const).map((s) => stepStatus(stage, s));
  it.each<[CreateStage, string[]]>([
    [{ kind: "idle" }, ["pending", "pending", "pending"]],
    [{ kind: "uploading" }, ["active", "pending", "pending"]],
    [{ kind: "parsing" }, ["done", "done", "active"]],
    [{ kind: "done" }, ["done", "done", "done"]],
    [{ kind: "error", failedAt: "creating" }, ["done", "error", "pending"]],
    [{ kind: "error", failedAt: "uploading" }, ["error", "pending", "pending"]],
  ])("%j", (stage, expected) => expect(row(stage)).toEqual(expected));

  it("notes a step's start once and its end when it finishes or fails", () => {
    let t = noteStepTimes({}, { kind: "uploading" }, 1000);
    expect(noteStepTimes(t, { kind: "uploading" }, 1500)).toBe(t);
    t = noteStepTimes(t, { kind: "creating" }, 2250);
    t = noteStepTimes(t, { kind: "error", failedAt: "creating" }, 4000);
    t = noteStepTimes(t, { kind: "error", failedAt: "creating" }, 9000);
    expect(t).toEqual({ uploading: { start: 1000, end: 2250 }, creating: { start: 2250, end: 4000 } });
    expect(stepDuration(t.creating, 9000)).toBe("1.8s");
    expect(stepDuration({ start: 0 }, 120)).toBe("0.1s");
    expect(stepDuration(t.parsing, 9000)).toBe("");
  });

  it("maps codes to messages, unknown codes and upload errors to the general one", () => {
    expect(importErrorMessage("INVALID_KMZ")).toMatch(/^This file isn't a valid KMZ/);
    expect(importErrorMessage("toString")).toMatch(/^Something went wrong/);
    expect(importErrorMessage(undefined)).toMatch(/^Something went wrong/);
  });
});

describe("validation findings", () => {
  it("keeps objects with a code and a message, mending their types", () => {
    const body = {
      error: {
        details: {
          failures: [
            { code: "EMPTY_KMZ", message: "none", details: { x: 1 } },
            { code: 42, message: 7, details: [1] },
            { code: "NO_MESSAGE" },
            "text",
          ],
        },
      },
    };
    expect(readValidationFailures(body)).toEqual([
      { code: "EMPTY_KMZ", message: "none", details: { x: 1 } },
      { code: "UNKNOWN_VALIDATION_ERROR", message: "" },
    ]);
    expect(readValidationFailures({ error: { details: {} } })).toEqual([]);
  });

  it("has texts for the known codes and a fallback for the rest", () => {
    expect(findingText("UNKNOWN_VALIDATION_ERROR").title).toBe("We couldn't fully check this KMZ");
    expect(findingText("NEW_RULE").title).toBe("This KMZ has an issue we don't recognise yet");
    expect(findingText("constructor").title).toBe("This KMZ has an issue we don't recognise yet");
  });

  it.each([
    [
      "OVERLAPPING_BOUNDARIES",
      {
        pairs: [
          { a: "P1", b: "P2", overlap_m2: 40000.5, overlap_pct_of_a: 20, overlap_pct_of_b: 19.96 },
          { b: "Q", overlap_pct_of_a: 1 },
        ],
      },
      ["'P1' and 'P2': 40,000.5 m² (20.0% of 'P1', 20.0% of 'P2')", "'?' and 'Q': "],
    ],
    [
      "ZERO_AREA_BOUNDARY",
      { zero_area_boundaries: [{ boundary: "Line", area_m2: 0.25 }, {}] },
      ["'Line' — 0.25 m²", "'?'"],
    ],
    [
      "DEGENERATE_POLYGON",
      {
        degenerate_boundaries: [
          { boundary: "D", distinct_vertex_count: 1 },
          { boundary: "E", distinct_vertex_count: 2 },
        ],
      },
      ["'D' — only 1 distinct corner", "'E' — only 2 distinct corners"],
    ],
    ["SELF_INTERSECTING_POLYGON", { pairs: [{ a: "x", b: "y" }] }, []],
    ["OVERLAPPING_BOUNDARIES", { pairs: "many" }, []],
  ])("detail lines of %s", (code, details, lines) => {
    expect(findingDetailLines({ code, message: "", details }, "en-US")).toEqual(lines);
  });
});

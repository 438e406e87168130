// The build time scripts/build hands the front end: set for release builds only.
import { spawnSync } from "node:child_process";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { releaseBuildDate } from "./buildInfo";

const script = resolve(import.meta.dirname, "../../../scripts/build-date");

function buildDate(env: Record<string, string>): string {
  const { PATH, HOME } = process.env;
  const run = spawnSync(script, { env: { PATH, HOME, ...env }, encoding: "utf8", timeout: 10_000 });
  expect(run.status, run.stderr).toBe(0);
  return run.stdout.trim();
}

describe("the build time of a build", () => {
  it.each<[string, Record<string, string>, string]>([
    [
      "a release build at a given time",
      { TESSARAY_RELEASE: "1", SOURCE_DATE_EPOCH: "1700000000" },
      "2023-11-14T22:13:20Z",
    ],
    ["a development build", {}, ""],
    ["a development build with a source date", { SOURCE_DATE_EPOCH: "1700000000" }, ""],
    ["a release flag other than 1", { TESSARAY_RELEASE: "yes" }, ""],
  ])("%s: %j", (_, env, expected) => {
    expect(buildDate(env)).toBe(expected);
  });

  it("a release build made now carries the time to the second in UTC, which the About dialog shows", () => {
    const text = buildDate({ TESSARAY_RELEASE: "1" });
    expect(text).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$/);
    expect(Math.abs(Date.parse(text) - Date.now())).toBeLessThan(60_000);
    expect(releaseBuildDate(text)).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { S3DownloadError } from "../../core/api/errors";
import { scriptedFetch } from "../../core/api/testing";
import { downloadEnergyResult, requiredEnergyKeys } from "./download";
import {
  cufText,
  degradationCaption,
  exceedanceGwh,
  irradianceChip,
  monthlyPeak,
  performanceRatioText,
  specificYieldText,
  valueAxisWidth,
  yearOneEnergy,
} from "./figures";

const complete = () => ({
  plant_capacity_kwp: 1000,
  irradiance_source: "manual",
  annual_specific_yield_kwh_kwp: 1789.4,
  year_1_energy_kwh: 1_789_400,
  lifetime_energy_kwh: 42_000_000,
  p50_year_1_kwh: 1_789_400,
  p75_year_1_kwh: 1_729_000,
  p90_year_1_kwh: 1_674_700,
  cuf_pct: 20.43,
  performance_ratio: 0.8123,
  monthly: [{ energy_mwh: 120, pr_pct: 81 }],
  yearly_25yr: [1789.4],
  site: {},
  per_plot_capacity_kwp: [1000],
});

const text = (body: string) => new Response(body, { status: 200 });

async function failureOf(response: Response) {
  return (await downloadEnergyResult("https://s3/e", scriptedFetch(response)).catch(
    (e: unknown) => e,
  )) as S3DownloadError;
}

describe("energy result download and checks, in order", () => {
  it("accepts a complete result and sends no authorisation", async () => {
    const fetchImpl = scriptedFetch(text(JSON.stringify(complete())));
    await expect(downloadEnergyResult("https://s3/e", fetchImpl)).resolves.toMatchObject({
      year_1_energy_kwh: 1_789_400,
    });
    expect(fetchImpl.calls.every((c) => !c.headers.has("authorization"))).toBe(true);
  });

  it.each([
    [403, "EXPIRED_URL"],
    [404, "UNEXPECTED"],
    [500, "UNEXPECTED"],
  ])("HTTP %i fails as %s with its status", async (code, kind) => {
    expect(await failureOf(new Response("x", { status: code }))).toMatchObject({
      kind,
      status: code,
      message: `Energy result download failed: HTTP ${code}`,
    });
  });

  const withoutSiteAndCuf = () => {
    const r: Record<string, unknown> = complete();
    delete r.site;
    delete r.cuf_pct;
    return r;
  };
  it.each([
    ["{oops", /^Energy result is not valid JSON: .+/],
    ["[1,2]", "Energy result has unexpected top-level shape: expected an object, got array."],
    ["42", "Energy result has unexpected top-level shape: expected an object, got number."],
    ["null", "Energy result has unexpected top-level shape: expected an object, got null."],
    [JSON.stringify(withoutSiteAndCuf()), "Energy result missing required keys: cuf_pct, site."],
    ["{}", `Energy result missing required keys: ${requiredEnergyKeys.join(", ")}.`],
    [JSON.stringify({ ...complete(), monthly: {}, yearly_25yr: {} }), "Energy result 'monthly' is not an array."],
    [
      JSON.stringify({ ...complete(), yearly_25yr: 1, per_plot_capacity_kwp: 1 }),
      "Energy result 'yearly_25yr' is not an array.",
    ],
    [
      JSON.stringify({ ...complete(), per_plot_capacity_kwp: {}, site: [] }),
      "Energy result 'per_plot_capacity_kwp' is not an array.",
    ],
    [JSON.stringify({ ...complete(), site: [] }), "Energy result 'site' is not an object."],
  ])("%s fails with the first check it breaks", async (body, message) => {
    const err = await failureOf(text(body));
    expect(err).toBeInstanceOf(S3DownloadError);
    expect(err).toMatchObject({ kind: "UNEXPECTED", status: 0 });
    if (typeof message === "string") expect(err.message).toBe(message);
    else expect(err.message).toMatch(message);
  });
});

describe("energy figures", () => {
  it.each([
    [999_999, "1000.00", "MWh / yr"],
    [1_000_000, "1.00", "GWh / yr"],
    [42_500_000, "42.50", "GWh / yr"],
  ])("year-1 energy %d kWh reads %s %s", (kwh, value, unit) => {
    expect(yearOneEnergy(kwh)).toEqual({ value, unit });
  });

  it("formats the boxes, rows and chip", () => {
    expect(exceedanceGwh(999_999)).toBe("1.00");
    expect(performanceRatioText(0.8123)).toBe("81.2%");
    expect(cufText(20.449)).toBe("20.4%");
    expect(specificYieldText(1789.5)).toBe("1790 kWh/kWp");
    expect(["pvgis", "nasa_power", "manual", "other"].map(irradianceChip)).toEqual([
      "Irradiance: PVGIS",
      "Irradiance: NASA POWER (fallback)",
      "Irradiance: manual",
      "Irradiance: unavailable",
    ]);
  });

  it("labels the right end of the lifetime line Y25 whatever its length", () => {
    const thirty = Array.from({ length: 30 }, (_, i) => 2000 - i * 10);
    expect(degradationCaption(thirty)).toBe("Y1 2.0 GWh → Y25 1.7 GWh");
    expect(
      monthlyPeak({
        monthly: [
          { energy_mwh: 10.4, pr_pct: 0 },
          { energy_mwh: 120.6, pr_pct: 0 },
        ],
      }),
    ).toBe("peak 121");
  });
});

describe("value axis width", () => {
  // About 7 px per character at the axis' font, plus the tick's gap: "40000" needs about 46 px.
  it.each([
    [800, 0, 40],
    [32000, 0, 46],
    [106.4, 1, 40],
    [1234.5, 1, 50],
  ])("an axis up to %d with %d decimals is at least %d px wide", (largest, decimals, atLeast) => {
    expect(valueAxisWidth(largest, decimals)).toBeGreaterThanOrEqual(atLeast);
  });
});

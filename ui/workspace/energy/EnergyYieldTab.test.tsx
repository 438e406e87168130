import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { EnergyResult } from "./download";
import { EnergyFigures, energyTabState } from "./EnergyYieldTab";
import { exceedanceLevels } from "./figures";

afterEach(cleanup);

const result: EnergyResult = {
  plant_capacity_kwp: 1000,
  irradiance_source: "nasa_power",
  annual_specific_yield_kwh_kwp: 1789.4,
  year_1_energy_kwh: 999_999,
  lifetime_energy_kwh: 24_000_000,
  p50_year_1_kwh: 999_999,
  p75_year_1_kwh: 966_000,
  p90_year_1_kwh: 935_900,
  cuf_pct: 20.43,
  performance_ratio: 0.8123,
  monthly: Array.from({ length: 12 }, (_, i) => ({ energy_mwh: 60 + i, pr_pct: 80 })),
  yearly_25yr: Array.from({ length: 30 }, (_, i) => 1000 - i * 4),
  site: {},
  per_plot_capacity_kwp: [1000],
};

describe("Energy yield tab", () => {
  it.each<[string, Parameters<typeof energyTabState>[0], boolean, string]>([
    ["no run", null, false, "no-run"],
    ["queued", { id: "r", status: "QUEUED", energyResultBlobUrl: null }, false, "placeholders"],
    ["running", { id: "r", status: "RUNNING", energyResultBlobUrl: null }, false, "placeholders"],
    [
      "done, result loading or failed",
      { id: "r", status: "DONE", energyResultBlobUrl: "http://x/e" },
      false,
      "placeholders",
    ],
    ["done with its result", { id: "r", status: "DONE", energyResultBlobUrl: "http://x/e" }, true, "figures"],
    ["done without an address", { id: "r", status: "DONE", energyResultBlobUrl: null }, false, "no-irradiance"],
    ["failed", { id: "r", status: "FAILED", energyResultBlobUrl: null }, false, "no-run"],
    ["cancelled", { id: "r", status: "CANCELLED", energyResultBlobUrl: null }, false, "no-run"],
  ])("%s", (_, run, has, state) => {
    expect(energyTabState(run, has)).toBe(state);
  });

  it("shows the figures, the chip and the chart captions of a result", () => {
    render(<EnergyFigures result={result} />);
    const tab = screen.getByTestId("energy-yield");
    expect(tab.textContent).toContain("Year-1 energy");
    expect(tab.textContent).toContain("1000.00 MWh / yr");
    expect(tab.textContent).toContain("1.00 GWh");
    expect(tab.textContent).toContain("0.94 GWh");
    expect(tab.textContent).toContain("81.2%");
    expect(tab.textContent).toContain("20.4%");
    expect(tab.textContent).toContain("1789 kWh/kWp");
    expect(screen.getByText("Irradiance: NASA POWER (fallback)")).toBeTruthy();
    expect(screen.getByText("peak 71")).toBeTruthy();
    expect(screen.getByText("Y1 1.0 GWh → Y25 0.9 GWh")).toBeTruthy();
  });

  it.each<[string, unknown, EnergyResult | null, string[]]>([
    [
      "the usual levels",
      { energy: { p1_exceedance: 50, p2_exceedance: 75, p3_exceedance: 90 } },
      result,
      ["P50", "P75", "P90"],
    ],
    [
      "the run's own levels",
      { energy: { p1_exceedance: 50, p2_exceedance: 90, p3_exceedance: 99 } },
      result,
      ["P50", "P90", "P99"],
    ],
    [
      "a fractional level",
      { energy: { p1_exceedance: 50, p2_exceedance: 84.5, p3_exceedance: 97.5 } },
      null,
      ["P50", "P84.5", "P97.5"],
    ],
    [
      "the levels the result records when the run has none",
      {},
      { ...result, p_exceedance_levels: [60, 70, 95] },
      ["P60", "P70", "P95"],
    ],
    ["incomplete levels fall back to 50/75/90", { energy: { p1_exceedance: 10 } }, result, ["P50", "P75", "P90"]],
  ])("labels the exceedance boxes with %s", (_, params, shown, labels) => {
    render(<EnergyFigures result={shown} levels={exceedanceLevels(params, shown)} />);
    const boxes = [...screen.getByTestId("energy-yield").querySelectorAll(".tx-energy__box .tx-energy__label")];
    expect(boxes.map((b) => b.textContent)).toEqual(labels);
  });

  it("shows placeholders without a result, and hides the lifetime chart of an empty list", () => {
    render(<EnergyFigures result={null} />);
    expect(screen.getByTestId("energy-yield").textContent).toContain("—");
    cleanup();
    render(<EnergyFigures result={{ ...result, yearly_25yr: [] }} />);
    expect(screen.queryByText("25-year degradation")).toBeNull();
  });
});

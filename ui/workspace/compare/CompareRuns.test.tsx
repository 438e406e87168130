// The Compare runs view against a small in-memory cloud and stand-in result documents: the figures
// of each finished run and of a sweep's variants, the best value of each row, choosing a column,
// reading a few runs at a time, and the loading, error and empty states.
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { queryKeys } from "../../core/cache/keys";
import { createQueryClient } from "../../core/cache/queryClient";
import type { RunDetail, RunVariant } from "../../core/schemas/projects";
import { UserContextProvider } from "../../core/session/UserContext";
import "../../core/testing/setupWire";
import { setWorkspaceContext } from "../context";
import type { EnergyResult } from "../energy/download";
import { derivedLayoutOf } from "../result/derived";
import type { LayoutPlot } from "../result/document";
import { RunsTab } from "../runs/RunsTab";
import { useSelectedRunsStore } from "../runs/selectedRun";
import { at, cloudFetch, fakeCloud, projectDetail, runDetail, type FakeCloud } from "../runs/testing";
import { bestColumns, FIGURE_ROWS, plantGcr, type Better } from "./compareFigures";
import { CompareRuns } from "./CompareRuns";
import { RUNS_READ_AT_ONCE } from "./useCompareColumns";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  useSelectedRunsStore.setState({ byProject: {} });
  localStorage.clear();
  setWorkspaceContext(null);
});

function plot(mwp: number, tables: number, dcM: number, acM: number): LayoutPlot {
  return {
    boundary_name: "B0",
    total_capacity_mwp: mwp,
    plant_ac_capacity_mw: mwp / 1.25,
    placed_tables: Array.from({ length: tables }, (_, i) => ({ row_index: 0, col_index: i })),
    total_dc_cable_m: dcM,
    total_ac_cable_m: acM,
  };
}

function energy(kwp: number, specificYield: number, pr: number, gcr: number): EnergyResult & { per_plot: unknown[] } {
  return {
    plant_capacity_kwp: kwp,
    irradiance_source: "manual",
    annual_specific_yield_kwh_kwp: specificYield,
    year_1_energy_kwh: kwp * specificYield,
    lifetime_energy_kwh: kwp * specificYield * 25,
    p50_year_1_kwh: 1,
    p75_year_1_kwh: 1,
    p90_year_1_kwh: 1,
    cuf_pct: 20,
    performance_ratio: pr,
    monthly: [],
    yearly_25yr: [],
    site: {},
    per_plot_capacity_kwp: [kwp],
    per_plot: [{ capacity_kwp: kwp, rows: { gcr } }],
  };
}

const doneRun = (id: string, n: number, over: Partial<RunDetail> = {}) =>
  runDetail(id, "DONE", {
    number: n,
    createdAt: at(n),
    layoutResultBlobUrl: `https://blob/${id}/layout`,
    energyResultBlobUrl: `https://blob/${id}/energy`,
    ...over,
  });

type Blob = () => Response | Promise<Response>;

/** Renders the view (or the Runs tab) over a fake cloud; `blobs` answers the result documents by address. */
function renderView(
  runs: RunDetail[],
  blobs: Record<string, Blob>,
  { tab = false, seed }: { tab?: boolean; seed?: (queryClient: QueryClient) => void } = {},
) {
  const cloud: FakeCloud = fakeCloud(runs);
  const blobCalls: string[] = [];
  vi.stubGlobal("fetch", async (input: string) => {
    blobCalls.push(String(input));
    const answer = blobs[String(input)];
    return answer ? answer() : new Response("", { status: 404 });
  });
  const client = createApiClient({ baseUrl: "http://cloud", fetchImpl: cloudFetch(cloud) });
  const queryClient = createQueryClient();
  const project = projectDetail([...cloud.runs.values()]);
  queryClient.setQueryData(queryKeys.project("token", "p1"), project);
  seed?.(queryClient);
  setWorkspaceContext({ client, token: "token", queryClient });
  function Harness() {
    const selected = useSelectedRunsStore((s) => s.byProject.p1 ?? null);
    return tab ? (
      <RunsTab projectId="p1" runs={project.runs} selectedRunId={selected} refresh={() => {}} />
    ) : (
      <CompareRuns projectId="p1" runs={project.runs} selectedRunId={selected} onBack={() => {}} />
    );
  }
  render(
    <QueryClientProvider client={queryClient}>
      <UserContextProvider accessToken="token" client={client} onSignOut={async () => {}}>
        <Harness />
      </UserContextProvider>
    </QueryClientProvider>,
  );
  return { blobCalls, cloud, queryClient };
}

const json = (value: unknown) => () => new Response(JSON.stringify(value));

/** The table as text: the column headings, then each row's label and cells ("*" marks a best value). */
function tableText(): string[][] {
  const table = screen.getByRole("table");
  const heads = within(table)
    .getAllByRole("columnheader")
    .slice(1)
    .map((th) => th.textContent!);
  const rows = within(table)
    .getAllByRole("row")
    .slice(1)
    .map((tr) => [
      tr.querySelector(".cr__label")!.textContent!,
      ...[...tr.querySelectorAll("td")].map((td) =>
        td.hasAttribute("data-best") ? `*${td.textContent!.replace(" (best)", "")}` : td.textContent!,
      ),
    ]);
  return [heads, ...rows];
}

describe("the best value of a row", () => {
  const rowOf = (better: Better, digits = 2) => ({ better, shown: (v: number) => Number(v.toFixed(digits)) });
  it.each<[string, (number | null)[], Better, number[]]>([
    ["highest wins", [10, 12, 11], "higher", [1]],
    ["lowest wins", [300, 120, 450], "lower", [1]],
    ["a tie marks every column holding it", [12, 9, 12], "higher", [0, 2]],
    ["columns without a value are passed over", [null, 5, 7, null], "lower", [1]],
    ["one value alone is not marked", [null, 5, null], "higher", []],
    ["no value at all", [null, null], "higher", []],
    ["every value the same: none marked", [4, 4, 4], "higher", []],
    ["compared as shown: 12.3449 and 12.3451 round apart", [12.3449, 12.3451], "higher", [1]],
    ["compared as shown: 12.3401 and 12.3399 read the same", [12.3401, 12.3399], "higher", []],
  ])("%s", (_, values, better, best) => {
    expect([...bestColumns(values, rowOf(better))]).toEqual(best);
  });

  it("says which way is best on every row; cable lengths are best lowest", () => {
    expect(Object.fromEntries(FIGURE_ROWS.map((r) => [r.key, r.better]))).toEqual({
      mwpDc: "higher",
      mwAc: "higher",
      tables: "higher",
      gcr: "higher",
      year1EnergyKwh: "higher",
      specificYieldKwhPerKwp: "higher",
      performanceRatio: "higher",
      dcCableM: "lower",
      acCableM: "lower",
    });
  });

  it("the plant's GCR weighs its plots by capacity; none without an energy result", () => {
    const result = {
      ...energy(3000, 1, 1, 0),
      per_plot: [
        { capacity_kwp: 1000, rows: { gcr: 0.3 } },
        { capacity_kwp: 2000, rows: { gcr: 0.6 } },
      ],
    };
    expect(plantGcr(result)).toBeCloseTo(0.5, 10);
    expect(plantGcr(null)).toBeNull();
    expect(plantGcr({ ...result, per_plot: "x" } as never)).toBeNull();
  });
});

describe("the Compare runs view", () => {
  const r1 = doneRun("r1", 1);
  const r2 = doneRun("r2", 2);
  const blobsOf = {
    "https://blob/r1/layout": json([plot(10, 400, 5000, 1200)]),
    "https://blob/r1/energy": json(energy(10_000, 1700, 0.8, 0.4)),
    "https://blob/r2/layout": json([plot(12, 480, 6100, 1100)]),
    "https://blob/r2/energy": json(energy(12_000, 1650, 0.812, 0.48)),
  };

  it("puts each finished run's figures side by side and marks the best of each row", async () => {
    const failed = runDetail("r3", "FAILED", { number: 3, createdAt: at(3) });
    renderView([r1, r2, failed], blobsOf);
    await waitFor(() => expect(screen.queryByRole("status")?.textContent).toBe(""));
    expect(tableText()).toEqual([
      ["Run #1", "Run #2"],
      ["MWp DC", "10.00", "*12.00"],
      ["MW AC", "8.00", "*9.60"],
      ["Tables", "400", "*480"],
      ["GCR", "0.400", "*0.480"],
      ["Year-1 energy (MWh)", "17,000", "*19,800"],
      ["Specific yield (kWh/kWp)", "*1,700", "1,650"],
      ["PR (%)", "80.0", "*81.2"],
      ["DC cable (m)", "*5,000", "6,100"],
      ["AC cable (m)", "1,200", "*1,100"],
    ]);
    const cable = screen.getByRole("rowheader", { name: /DC cable/ });
    expect(cable.textContent).toContain("best: lowest");
  });

  it("shows dashes for what a run lacks: its energy rows without an energy result, an AC capacity of 0", async () => {
    const plain = doneRun("r2", 2, { energyResultBlobUrl: null });
    renderView([r1, plain], {
      ...blobsOf,
      "https://blob/r2/layout": json([{ ...plot(12, 480, 6100, 1100), plant_ac_capacity_mw: 0 }]),
    });
    await waitFor(() => expect(screen.queryByRole("status")?.textContent).toBe(""));
    const rows = Object.fromEntries(
      tableText()
        .slice(1)
        .map(([label, ...cells]) => [label, cells]),
    );
    expect(rows["Specific yield (kWh/kWp)"]).toEqual(["1,700", "—"]);
    expect(rows["GCR"]).toEqual(["0.400", "—"]);
    expect(rows["MWp DC"]).toEqual(["10.00", "*12.00"]);
    expect(rows["MW AC"]).toEqual(["8.00", "—"]);
  });

  it("adds a sweep's finished variants as columns headed by their varied values", async () => {
    const figures = (mwpDc: number, dcCableM: number) => ({
      mwpDc,
      mwAc: 8,
      tables: 300,
      gcr: 0.35,
      year1EnergyKwh: null,
      specificYieldKwhPerKwp: null,
      performanceRatio: null,
      dcCableM,
      acCableM: 800,
    });
    const variants: RunVariant[] = [
      { index: 0, values: { row_spacing: 5, design_type: "fixed_tilt" }, status: "done", figures: figures(14, 4000) },
      { index: 1, values: { row_spacing: 6, design_type: "fixed_tilt" }, status: "done", figures: figures(13, 3500) },
      { index: 2, values: { row_spacing: 7, design_type: "fixed_tilt" }, status: "running", figures: null },
    ];
    // A cancelled sweep keeps its finished variants; it has no layout of its own.
    const sweep = runDetail("s1", "CANCELLED", {
      number: 2,
      createdAt: at(2),
      variants,
    });
    renderView([r1, sweep], blobsOf);
    await screen.findByRole("button", { name: "Show Run #2 (row_spacing 6 · design_type fixed_tilt) on the map" });
    await waitFor(() => expect(screen.queryByRole("status")?.textContent).toBe(""));
    const [heads, mwp, , , , , , , dc] = tableText();
    expect(heads).toEqual([
      "Run #1",
      "row_spacing 5 · design_type fixed_tiltRun #2",
      "row_spacing 6 · design_type fixed_tiltRun #2",
    ]);
    expect(mwp).toEqual(["MWp DC", "10.00", "*14.00", "13.00"]);
    expect(dc).toEqual(["DC cable (m)", "5,000", "4,000", "*3,500"]);

    // Choosing a variant's column selects its sweep run.
    fireEvent.click(
      screen.getByRole("button", { name: "Show Run #2 (row_spacing 5 · design_type fixed_tilt) on the map" }),
    );
    expect(useSelectedRunsStore.getState().byProject.p1).toBe("s1");
  });

  it("choosing a run's column selects that run on the map, and the column says so", async () => {
    renderView([r1, r2], blobsOf);
    const column = await screen.findByRole("button", { name: "Show Run #1 on the map" });
    expect(column.getAttribute("aria-pressed")).toBe("false");
    column.focus();
    fireEvent.click(column);
    expect(useSelectedRunsStore.getState().byProject.p1).toBe("r1");
    await waitFor(() => expect(column.getAttribute("aria-pressed")).toBe("true"));
    expect(screen.getByRole("button", { name: "Show Run #2 on the map" }).getAttribute("aria-pressed")).toBe("false");
  });

  it("reuses the run and the documents the cache already holds (the selected run's, shown on the map)", async () => {
    const { blobCalls, cloud } = renderView([r1, r2], blobsOf, {
      seed: (queryClient) => {
        queryClient.setQueryData(queryKeys.run("p1", "r1"), r1);
        queryClient.setQueryData(queryKeys.layoutResult("r1"), derivedLayoutOf([plot(10, 400, 5000, 1200)]));
        queryClient.setQueryData(queryKeys.energyResult("r1"), energy(10_000, 1700, 0.8, 0.4));
      },
    });
    await waitFor(() => expect(screen.queryByRole("status")?.textContent).toBe(""));
    expect(tableText()[1]).toEqual(["MWp DC", "10.00", "*12.00"]);
    expect(blobCalls.sort()).toEqual(["https://blob/r2/energy", "https://blob/r2/layout"]);
    expect(cloud.requests.map((r) => r.path)).toEqual(["/v2/projects/p1/runs/r2"]);
  });

  it(`reads ${RUNS_READ_AT_ONCE} runs at a time, showing the others as loading`, async () => {
    const runs = Array.from({ length: 5 }, (_, i) => doneRun(`q${i}`, i + 1, { energyResultBlobUrl: null }));
    const pending: Record<string, () => void> = {};
    const blobs = Object.fromEntries(
      runs.map((r) => [
        r.layoutResultBlobUrl!,
        () =>
          new Promise<Response>((resolve) => {
            pending[r.id] = () => resolve(new Response(JSON.stringify([plot(1, 1, 1, 1)])));
          }),
      ]),
    );
    const { blobCalls } = renderView(runs, blobs);
    await waitFor(() => expect(blobCalls).toHaveLength(RUNS_READ_AT_ONCE));
    expect(screen.getByRole("status").textContent).toBe("Loading figures of 5 runs…");
    expect(document.querySelectorAll("tbody tr:first-child td[aria-busy]")).toHaveLength(5);
    await act(async () => pending.q0!());
    await waitFor(() => expect(blobCalls).toHaveLength(RUNS_READ_AT_ONCE + 1));
    expect(blobCalls.at(-1)).toBe("https://blob/q3/layout");
    await act(async () => Object.values(pending).forEach((resolve) => resolve()));
    await waitFor(() => expect(blobCalls).toHaveLength(5));
    await act(async () => Object.values(pending).forEach((resolve) => resolve()));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe(""));
  });

  it("names a run whose result cannot be read, and Try again reads it again", async () => {
    let refusals = 1;
    const blobs = {
      ...blobsOf,
      "https://blob/r2/layout": () =>
        refusals-- > 0 ? new Response("", { status: 404 }) : new Response(JSON.stringify([plot(12, 480, 6100, 1100)])),
    };
    renderView([r1, r2], blobs);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Couldn't load the figures of Run #2: Layout result download failed: HTTP 404");
    // The other run is still compared, alone: nothing to mark.
    expect(tableText()[1]).toEqual(["MWp DC", "10.00", "Couldn't load"]);
    fireEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    await waitFor(() => expect(tableText()[1]).toEqual(["MWp DC", "10.00", "*12.00"]));
  });

  it("says so when no run has finished", () => {
    renderView([runDetail("r1", "FAILED"), runDetail("r2", "RUNNING")], {});
    expect(screen.getByText("No finished runs to compare yet — click Generate to create a layout.")).toBeTruthy();
    expect(screen.queryByRole("table")).toBeNull();
  });
});

describe("the Runs tab's Compare runs button", () => {
  it("opens the comparison, and Back to runs returns to the list with the focus on the button", async () => {
    renderView(
      [doneRun("r1", 1)],
      {
        "https://blob/r1/layout": json([plot(10, 400, 5000, 1200)]),
        "https://blob/r1/energy": json(energy(10_000, 1700, 0.8, 0.4)),
      },
      { tab: true },
    );
    fireEvent.click(screen.getByRole("button", { name: "Compare runs" }));
    const heading = screen.getByRole("heading", { name: "Compare runs" });
    expect(document.activeElement).toBe(heading);
    await screen.findByRole("button", { name: "Show Run #1 on the map" });
    fireEvent.click(screen.getByRole("button", { name: "Back to runs" }));
    expect(screen.getByRole("list", { name: "Runs" })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Compare runs" }));
  });

  it("is disabled while no run has finished", () => {
    renderView([runDetail("r1", "RUNNING")], {}, { tab: true });
    expect(screen.getByRole("button", { name: "Compare runs" })).toHaveProperty("disabled", true);
  });
});

import { QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import type { ProjectDetail } from "../../core/schemas/projects";
import { Tooltip } from "radix-ui";
import type { ReactNode } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { queryKeys } from "../../core/cache/keys";
import { createQueryClient } from "../../core/cache/queryClient";
import "../../core/testing/setupWire";
import { UserContextProvider } from "../../core/session/UserContext";
import { ThemeProvider } from "../../chrome/theme/ThemeProvider";
import type { MapViewProps } from "../../map/view/MapView";
import { ProjectTabsStore } from "../projectTabsStore";
import type { LayoutPlot } from "../result/document";
import { useSelectedRunsStore } from "../runs/selectedRun";
import { at, cloudFetch, fakeCloud, projectDetail, runDetail } from "../runs/testing";
import { ProjectCanvas } from "./ProjectCanvas";
import userEvent from "@testing-library/user-event";
import { setWorkspaceContext } from "../context";
import { useOutputsPanelStore } from "../../map";

// The map itself needs WebGL: a stand-in records what it is given and draws its overlays.
let mapProps: MapViewProps | null = null;
vi.mock("../../map/view/MapView", () => ({
  MapView: (props: MapViewProps & { children?: ReactNode }) => {
    mapProps = props;
    return <div data-testid="map-view">{props.children}</div>;
  },
}));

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
  ProjectTabsStore.getState().reset();
  localStorage.clear();
  mapProps = null;
  setWorkspaceContext(null);
  useOutputsPanelStore.setState({ expanded: false });
});

const square: [number, number][] = [
  [0, 0],
  [0, 1],
  [1, 1],
  [1, 0],
  [0, 0],
];
const plot: LayoutPlot = {
  boundary_name: "B0",
  total_capacity_mwp: 2,
  placed_tables: [
    { row_index: 0, col_index: 0 },
    { row_index: 0, col_index: 1 },
  ],
  placed_tables_wgs84: [square, square],
  placed_icrs: [{ index: 1 }],
  placed_icrs_wgs84: [square],
  num_las: 0,
  ac_cable_runs: [{ index: 0, length_m: 5 }],
  ac_cable_runs_wgs84: [
    [
      [0, 0],
      [1, 1],
    ],
  ],
};

function renderCanvas(run: ReturnType<typeof runDetail> | ReturnType<typeof runDetail>[], blob: () => Response) {
  const runs = Array.isArray(run) ? run : [run];
  const cloud = fakeCloud(runs);
  const blobCalls: string[] = [];
  vi.stubGlobal("fetch", async (input: string) => {
    blobCalls.push(String(input));
    return blob();
  });
  const client = createApiClient({ baseUrl: "http://cloud", fetchImpl: cloudFetch(cloud) });
  const queryClient = createQueryClient();
  queryClient.setQueryData(queryKeys.project("token", "p1"), projectDetail(runs));
  setWorkspaceContext({ client, token: "token", queryClient });
  ProjectTabsStore.getState().openTab("p1", "Site A");
  render(
    <QueryClientProvider client={queryClient}>
      <UserContextProvider accessToken="token" client={client} onSignOut={async () => {}}>
        <ThemeProvider>
          <Tooltip.Provider>
            <ProjectCanvas />
          </Tooltip.Provider>
        </ThemeProvider>
      </UserContextProvider>
    </QueryClientProvider>,
  );
  return { blobCalls, cloud, queryClient };
}

const done = (url: string | null = "https://blob/r1") =>
  runDetail("r1", "DONE", {
    layoutResultBlobUrl: url,
    slices: [{ id: "s", plotIndex: 0, status: "DONE", thumbnailBlobUrl: null, startedAt: at(0), completedAt: at(3) }],
  });

describe("the project canvas with the selected run", () => {
  it("draws a finished run's layout with its figures, headline card and layer toggles", async () => {
    renderCanvas(done(), () => new Response(JSON.stringify([plot])));
    await screen.findByText("Plant capacity");
    expect(screen.getByRole("group", { name: "Plant headline numbers" }).textContent).toContain("2.00 MWp");
    expect(screen.getByTestId("summary-figures").textContent).toContain("2.00");
    expect(mapProps?.tablesGeoJson?.features).toHaveLength(2);
    expect(mapProps?.icrLabels).toEqual([{ position: [0.5, 0.5], text: "ICR-1" }]);
    expect(screen.getByRole("button", { name: "Cable trench" })).toHaveProperty("disabled", false);
    expect(screen.getByRole("button", { name: "Lightning arresters" })).toHaveProperty("disabled", true);
  });

  it("an empty document shows no layout, dashes and no headline card", async () => {
    const { blobCalls } = renderCanvas(done(), () => new Response("[]"));
    await waitFor(() => expect(blobCalls).toHaveLength(1));
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect(screen.queryByText("Plant capacity")).toBeNull();
    expect(screen.getByTestId("summary-figures").textContent).toContain("—");
    expect(mapProps?.tablesGeoJson?.features).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Cable trench" })).toHaveProperty("disabled", true);
  });

  it("an address refused again after the run was fetched afresh shows the error card, without retries", async () => {
    const { blobCalls } = renderCanvas(done(), () => new Response("", { status: 403 }));
    await screen.findByText("Couldn't load the layout result");
    expect(screen.getByText("Layout result download failed: HTTP 403")).toBeTruthy();
    expect(blobCalls).toEqual(["https://blob/r1", "https://blob/r1"]);
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
  });

  it("an expired address is replaced by the one of the run fetched afresh", async () => {
    const { blobCalls, cloud } = renderCanvas(done("https://blob/r1?old"), () =>
      blobCalls.length === 1 ? new Response("", { status: 403 }) : new Response(JSON.stringify([plot])),
    );
    cloud.runs.set("r1", done("https://blob/r1?new"));
    await screen.findByText("Plant capacity");
    expect(blobCalls).toEqual(["https://blob/r1?old", "https://blob/r1?new"]);
  });

  it("a running run shows the progress overlay and pulsing figures", async () => {
    renderCanvas(
      runDetail("r1", "RUNNING", {
        slices: [
          { id: "s", plotIndex: 0, status: "RUNNING", thumbnailBlobUrl: null, startedAt: at(0), completedAt: null },
        ],
      }),
      () => new Response("[]"),
    );
    await screen.findByText("Computing — 0 of 1 done");
    expect(screen.getAllByLabelText("loading").length).toBeGreaterThan(0);
    expect(screen.queryByText("Plant capacity")).toBeNull();
  });
});

describe("the runs of the outputs panel", () => {
  it("a run seen final while the run list still has it active refreshes the list", async () => {
    const { cloud, queryClient } = renderCanvas(done(), () => new Response("[]"));
    const fetchesOfProject = () =>
      cloud.requests.filter((r) => r.method === "GET" && r.path === "/v2/projects/p1").length;
    await screen.findByRole("button", { name: /Run #1/ });
    expect(fetchesOfProject()).toBe(0);
    act(() =>
      queryClient.setQueryData<ProjectDetail>(
        queryKeys.project("token", "p1"),
        (old) => old && { ...old, runs: old.runs.map((r) => ({ ...r, status: "RUNNING" })) },
      ),
    );
    await waitFor(() => expect(fetchesOfProject()).toBe(1));
    await waitFor(() =>
      expect(queryClient.getQueryData<ProjectDetail>(queryKeys.project("token", "p1"))?.runs[0].status).toBe("DONE"),
    );
  });

  it("switches runs from the switcher and deletes one from the Runs tab", async () => {
    const user = userEvent.setup();
    const older = runDetail("r1", "FAILED", { createdAt: at(0), failedAt: at(65), name: "First" });
    const newer = runDetail("r2", "CANCELLED", { createdAt: at(100), cancelledAt: at(109), name: "Second" });
    const { cloud } = renderCanvas([older, newer], () => new Response("[]"));
    // The newest run is selected by default and the runs are numbered by creation order.
    await user.click(await screen.findByRole("button", { name: /Run #2/ }));
    await user.click(await screen.findByRole("menuitem", { name: /Run #1/ }));
    await screen.findByRole("button", { name: /Run #1/ });
    expect(localStorage.getItem("tessaray.project.p1.selected-run-id")).toBe('"r1"');

    await user.click(screen.getByRole("button", { name: "Expand outputs panel" }));
    await user.click(screen.getByRole("tab", { name: /Runs/ }));
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual([
      expect.stringMatching(/^Second.*0m 09scancelled$/),
      expect.stringMatching(/^First.*1m 05sfailed$/),
    ]);
    rows[0].focus();
    await user.keyboard("{Enter}");
    await screen.findByRole("button", { name: /Run #2/ });

    await user.click(screen.getByRole("button", { name: "Delete Second" }));
    expect(screen.getByText("The run is removed from this project.")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Delete run" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Delete Second" })).toBeNull());
    expect(cloud.requests.some((r) => r.method === "DELETE" && r.path === "/v2/projects/p1/runs/r2")).toBe(true);
    // The selection falls back to the remaining run.
    await screen.findByRole("button", { name: /Run #1/ });
  });

  it("the Runs tab fetches the run list on opening and every second while a run is active", async () => {
    const user = userEvent.setup();
    const running = runDetail("r1", "RUNNING", {
      slices: [
        { id: "s", plotIndex: 0, status: "RUNNING", thumbnailBlobUrl: null, startedAt: at(0), completedAt: null },
      ],
    });
    const { cloud } = renderCanvas(running, () => new Response("[]"));
    const fetchesOfProject = () =>
      cloud.requests.filter((r) => r.method === "GET" && r.path === "/v2/projects/p1").length;
    await user.click(await screen.findByRole("button", { name: "Expand outputs panel" }));
    await user.click(screen.getByRole("tab", { name: /Runs/ }));
    await waitFor(() => expect(fetchesOfProject()).toBe(1));
    await waitFor(() => expect(fetchesOfProject()).toBeGreaterThanOrEqual(3), { timeout: 3500 });
  });

  it("offers downloads only in the desktop app", async () => {
    const user = userEvent.setup();
    renderCanvas(done(), () => new Response("[]"));
    await user.click(await screen.findByRole("button", { name: "Expand outputs panel" }));
    await user.click(screen.getByRole("tab", { name: "Download" }));
    expect(screen.getByText("Downloads are only available in the desktop app.")).toBeTruthy();
  });
});

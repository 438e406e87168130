// The Runs tab's rows, and a run deletion that fails: its own panel, whose "Try again" deletes
// the run again.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { json } from "../../core/api/testing";
import { queryKeys } from "../../core/cache/keys";
import { createQueryClient } from "../../core/cache/queryClient";
import { WorkspaceOverlays } from "../canvas/Overlays";
import { setWorkspaceContext } from "../context";
import * as runImport from "../import/runImport";
import { WorkspaceStore } from "../workspaceStore";
import { deleteRun } from "./deleteRun";
import { RunsTab } from "./RunsTab";
import { at, cloudFetch, fakeCloud, projectDetail, runDetail, summaryOf } from "./testing";

afterEach(() => {
  cleanup();
  WorkspaceStore.getState().reset();
  vi.restoreAllMocks();
});

describe("the Runs tab", () => {
  it("leaves the age empty when the creation time cannot be read", () => {
    vi.useFakeTimers({ now: Date.parse(at(600)), toFake: ["Date"] });
    const runs = [
      summaryOf(runDetail("r1", "DONE", { name: "Readable", createdAt: at(0) })),
      summaryOf(runDetail("r2", "DONE", { name: "Garbled", createdAt: "not a time" })),
    ];
    render(<RunsTab projectId="p1" runs={runs} selectedRunId="r1" refresh={() => {}} />);
    const ages = Object.fromEntries(
      [...document.querySelectorAll(".rp-run")].map((row) => [
        row.querySelector(".rp-run__name")!.textContent,
        row.querySelector(".rp-run__age")!.textContent,
      ]),
    );
    vi.useRealTimers();
    expect(ages).toEqual({ Readable: "10m ago", Garbled: "" });
  });
});

describe("a failed run deletion", () => {
  it("shows its own panel, and Try again deletes the same run again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const startImport = vi.spyOn(runImport, "startKmzImport").mockResolvedValue(undefined);
    const cloud = fakeCloud([runDetail("r1", "DONE"), runDetail("r2", "DONE")]);
    const answer = cloudFetch(cloud);
    let refusals = 1;
    const fetchImpl = vi.fn(async (input: string | URL | Request, init: RequestInit = {}) => {
      if (init.method === "DELETE" && refusals-- > 0)
        return json({ success: false, error: { code: "CONFLICT", message: "run is busy" } }, 409);
      return answer(input, init);
    });
    const client = createApiClient({ baseUrl: "http://cloud", fetchImpl });
    const queryClient = createQueryClient();
    queryClient.setQueryData(queryKeys.project("token", "p1"), projectDetail([...cloud.runs.values()]));
    setWorkspaceContext({ client, token: "token", queryClient });
    render(<WorkspaceOverlays />);

    await act(() => deleteRun("p1", "r1"));
    const panel = screen.getByRole("alert", { name: "Couldn't delete run" });
    expect(panel.textContent).toContain("run is busy");
    expect(screen.queryByText("Couldn't open KMZ")).toBeNull();
    expect(cloud.runs.has("r1")).toBe(true);

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    await waitFor(() => expect(cloud.runs.has("r1")).toBe(false), { timeout: 2000 });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(startImport).not.toHaveBeenCalled();
    const deletes = fetchImpl.mock.calls
      .filter(([, init]) => init?.method === "DELETE")
      .map(([url]) => new URL(String(url)).pathname);
    expect(deletes).toEqual(["/v2/projects/p1/runs/r1", "/v2/projects/p1/runs/r1"]);
    expect(
      queryClient.getQueryData<{ runs: { id: string }[] }>(queryKeys.project("token", "p1"))!.runs.map((r) => r.id),
    ).toEqual(["r2"]);
  });

  it("Dismiss closes the panel without deleting", async () => {
    WorkspaceStore.getState().setDeleteRunError({ projectId: "p1", runId: "r1", message: "no answer" });
    render(<WorkspaceOverlays />);
    act(() => fireEvent.click(screen.getByRole("button", { name: "Dismiss" })));
    expect(WorkspaceStore.getState().deleteRunError).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

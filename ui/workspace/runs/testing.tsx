// Test helpers of the runs feature: a small in-memory cloud answering the project and run
// operations, and the inspector rendered against it with the run control registered.
import { QueryClientProvider } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { createApiClient } from "../../core/api/client";
import { json, ok } from "../../core/api/testing";
import { queryKeys } from "../../core/cache/keys";
import { createQueryClient } from "../../core/cache/queryClient";
import type { ProjectDetail, RunDetail, RunSummary } from "../../core/schemas/projects";
import { UserContextProvider } from "../../core/session/UserContext";
import type { FetchLike } from "../../core/shellFetch";
import { setWorkspaceContext } from "../context";
import { defaultLayoutParams } from "../params/layoutParams";
import { Inspector } from "../params/ParamsInspector";
import { ProjectTabsStore } from "../projectTabsStore";
import { registerRuns } from "./register";
import { RunFollower } from "./RunFollower";

export const T0 = "2026-01-05T10:00:00.000Z";
export const at = (s: number) => new Date(Date.parse(T0) + s * 1000).toISOString();

export function runDetail(id: string, status: string, over: Partial<RunDetail> = {}): RunDetail {
  return {
    id,
    projectId: "p1",
    name: `Layout @ ${T0}`,
    params: defaultLayoutParams(),
    inputsSnapshot: defaultLayoutParams(),
    createdAt: T0,
    deletedAt: null,
    status,
    cancelledAt: null,
    failedAt: null,
    failureReason: null,
    layoutResultBlobUrl: null,
    energyResultBlobUrl: null,
    exportsBlobUrls: [],
    thumbnailBlobUrl: null,
    slices: [],
    allSlicesCompletedAt: null,
    ...over,
  };
}

export function summaryOf(run: RunDetail): RunSummary {
  const { id, name, params, createdAt, status, allSlicesCompletedAt, cancelledAt, failedAt, number } = run;
  return {
    id,
    name,
    params,
    createdAt,
    status,
    allSlicesCompletedAt,
    cancelledAt,
    failedAt,
    thumbnailBlobUrl: null,
    number,
  };
}

export function projectDetail(runs: RunDetail[], boundaries = 1): ProjectDetail {
  const square = [
    [0, 0],
    [0, 1],
    [1, 1],
    [1, 0],
    [0, 0],
  ] as [number, number][];
  return {
    id: "p1",
    userId: "u1",
    name: "Site A",
    kmzBlobUrl: "b",
    kmzSha256: "a".repeat(64),
    edits: null,
    createdAt: T0,
    updatedAt: T0,
    deletedAt: null,
    kmzDownloadUrl: null,
    weatherCsv: null,
    parsedKmz: {
      boundaries: Array.from({ length: boundaries }, (_, i) => ({
        name: `B${i}`,
        coords: square,
        obstacles: [],
        water_obstacles: [],
        line_obstructions: [],
      })),
      centroid_lat: 0,
      centroid_lon: 0,
    },
    runs: runs.map(summaryOf),
  };
}

export interface FakeCloud {
  runs: Map<string, RunDetail>;
  /** Answers of the create-run request, in order; a number is an error status. */
  createAnswers: (number | RunDetail)[];
  requests: { method: string; path: string; body: unknown }[];
  boundaries: number;
}

export function fakeCloud(runs: RunDetail[] = [], boundaries = 1): FakeCloud {
  return { runs: new Map(runs.map((r) => [r.id, r])), createAnswers: [], requests: [], boundaries };
}

export function cloudFetch(cloud: FakeCloud) {
  return async (input: string | URL | Request, init: RequestInit = {}) => {
    const path = new URL(String(input)).pathname;
    const method = init.method ?? "GET";
    const body = init.body ? JSON.parse(String(init.body)) : undefined;
    cloud.requests.push({ method, path, body });
    const fail = (status: number) =>
      json({ success: false, error: { code: "X", message: `failed ${status}` } }, status);
    let m;
    if (method === "POST" && path === "/v2/projects/p1/runs") {
      const answer = cloud.createAnswers.shift();
      if (answer === undefined || typeof answer === "number") return fail(answer ?? 500);
      cloud.runs.set(answer.id, answer);
      const {
        layoutResultBlobUrl,
        energyResultBlobUrl,
        exportsBlobUrls,
        quantityExportsBlobUrls,
        thumbnailBlobUrl,
        slices,
        number,
        weatherCsvDownloadUrl,
        ...run
      } = answer;
      void [
        layoutResultBlobUrl,
        energyResultBlobUrl,
        exportsBlobUrls,
        quantityExportsBlobUrls,
        thumbnailBlobUrl,
        slices,
        number,
        weatherCsvDownloadUrl,
      ];
      return ok({
        run,
        upload: { uploadUrl: "https://s/u", blobUrl: "b", expiresAt: "2026-01-01T00:00:00Z", type: "layout" },
      });
    }
    if ((m = path.match(/^\/v2\/projects\/p1\/runs\/([^/]+)\/cancel$/))) {
      const run = cloud.runs.get(m[1])!;
      const cancelled = { ...run, status: "CANCELLED", cancelledAt: at(60) };
      cloud.runs.set(run.id, cancelled);
      return ok(cancelled);
    }
    if ((m = path.match(/^\/v2\/projects\/p1\/runs\/([^/]+)$/))) {
      const run = cloud.runs.get(m[1]);
      if (!run) return fail(404);
      if (method === "DELETE") {
        cloud.runs.delete(run.id);
        return new Response(null, { status: 204 });
      }
      return ok(run);
    }
    if (path === "/v2/projects/p1") return ok(projectDetail([...cloud.runs.values()], cloud.boundaries));
    if (path === "/v2/projects") return ok([]);
    return fail(404);
  };
}

/** Renders the inspector of project p1, open in the active tab, with the runs feature plugged in. */
export function renderRunControl(cloud: FakeCloud, fetchImpl: FetchLike = cloudFetch(cloud)) {
  registerRuns();
  const client = createApiClient({ baseUrl: "http://cloud", fetchImpl });
  const queryClient = createQueryClient();
  queryClient.setQueryData(queryKeys.project("token", "p1"), projectDetail([...cloud.runs.values()], cloud.boundaries));
  setWorkspaceContext({ client, token: "token", queryClient });
  ProjectTabsStore.getState().openTab("p1", "Site A");
  const view = render(
    <QueryClientProvider client={queryClient}>
      <UserContextProvider accessToken="token" client={client} onSignOut={async () => {}}>
        <Tooltip.Provider>
          <RunFollower projectId="p1" />
          <Inspector projectId="p1" />
        </Tooltip.Provider>
      </UserContextProvider>
    </QueryClientProvider>,
  );
  return { ...view, queryClient, client };
}

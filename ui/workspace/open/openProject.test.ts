import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { json, ok, scriptedFetch, type Reply } from "../../core/api/testing";
import { queryKeys } from "../../core/cache/keys";
import { endSession } from "../../core/session/sessionMark";
import { deferred } from "../../core/testing/fakeBridge";
import "../../core/testing/setupWire";
import { ProjectTabsStore } from "../projectTabsStore";
import { WorkspaceStore } from "../workspaceStore";
import { openExistingProject } from "./openProject";

const parsed = { boundaries: [], centroid_lat: 0, centroid_lon: 0 };
const detail = (extra: object = {}) => ({
  id: "p1",
  userId: "u",
  name: "Site",
  kmzBlobUrl: "b",
  kmzSha256: "a".repeat(64),
  edits: null,
  createdAt: "x",
  updatedAt: "x",
  deletedAt: null,
  parsedKmz: parsed,
  kmzDownloadUrl: "https://store/k",
  runs: [],
  ...extra,
});

function run(api: Reply[], transfers: Reply[] = [new Response("PK")]) {
  const fetchImpl = scriptedFetch(...api);
  const transferFetchImpl = scriptedFetch(...transfers);
  const queryClient = new QueryClient();
  const client = createApiClient({ baseUrl: "http://x", fetchImpl, transferFetchImpl });
  return {
    queryClient,
    fetchImpl,
    transferFetchImpl,
    done: openExistingProject("p1", { client, token: "t", queryClient }),
  };
}
const openError = () => WorkspaceStore.getState().openError;

describe("opening an existing project", () => {
  beforeEach(() => {
    WorkspaceStore.getState().reset();
    ProjectTabsStore.getState().reset();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it("fetches the detail, downloads the KMZ, caches the detail and opens a tab", async () => {
    const t = run([ok(detail())]);
    expect(WorkspaceStore.getState().busy).toBe("opening");
    await t.done;
    expect(t.transferFetchImpl.calls[0]!.url).toBe("https://store/k");
    expect(t.queryClient.getQueryData(queryKeys.project("t", "p1"))).toMatchObject({ id: "p1" });
    expect(ProjectTabsStore.getState().tabs.map((x) => x.projectName)).toEqual(["Site"]);
    expect(WorkspaceStore.getState().busy).toBeNull();
  });

  it.each<[string, Reply[], Reply[], string]>([
    [
      "no parsed KMZ",
      [ok(detail({ parsedKmz: null }))],
      [new Response("PK")],
      "This project's data is incomplete. Please contact support or re-create the project.",
    ],
    [
      "no download address",
      [ok(detail({ kmzDownloadUrl: null }))],
      [],
      "Project KMZ is not available for download (S3 not configured on backend).",
    ],
    ["a failed download", [ok(detail())], [new Response(null, { status: 403 })], "S3 GET failed: HTTP 403"],
    [
      "an unknown project",
      [json({ success: false, error: { code: "NOT_FOUND", message: "gone" } }, 404)],
      [],
      "Project not found: p1",
    ],
  ])("%s opens no tab and shows the error panel", async (_, api, transfers, text) => {
    await run(api, transfers).done;
    expect(openError()).toBe(text);
    expect(ProjectTabsStore.getState().tabs).toEqual([]);
  });

  it("is ignored while an import runs", async () => {
    WorkspaceStore.setState({ busy: "importing" });
    const t = run([]);
    await t.done;
    expect(WorkspaceStore.getState().busy).toBe("importing");
  });

  it.each([
    ["the detail", 0],
    ["the KMZ download", 1],
  ])("drops a result that arrives after the session ended while %s loaded", async (_, step) => {
    const late = deferred<Response>();
    const t = step === 0 ? run([() => late.promise]) : run([ok(detail())], [() => late.promise]);
    await vi.waitFor(() => expect((step === 0 ? t.fetchImpl : t.transferFetchImpl).calls.length).toBe(1));
    endSession();
    late.resolve(step === 0 ? ok(detail()) : new Response("PK"));
    await t.done;
    expect(ProjectTabsStore.getState().tabs).toEqual([]);
    expect(t.queryClient.getQueryData(queryKeys.project("t", "p1"))).toBeUndefined();
    expect(openError()).toBeNull();
  });
});

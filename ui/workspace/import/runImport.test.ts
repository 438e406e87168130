import { createHash } from "node:crypto";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { json, ok, scriptedFetch, type Reply } from "../../core/api/testing";
import { queryKeys } from "../../core/cache/keys";
import { deferred, installFakeBridge, removeFakeBridge } from "../../core/testing/fakeBridge";
import { endSession } from "../../core/session/sessionMark";
import "../../core/testing/setupWire";
import { ProjectTabsStore } from "../projectTabsStore";
import { WorkspaceStore } from "../workspaceStore";
import { cancelKmzImport, startKmzImport } from "./runImport";

const SHA = "a".repeat(64);
const project = {
  id: "p1",
  userId: "u1",
  name: "Site A",
  kmzBlobUrl: "blob://k",
  kmzSha256: SHA,
  edits: null,
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  deletedAt: null,
  parsedKmz: null,
};
const parsed = { boundaries: [], centroid_lat: 1, centroid_lon: 2 };
const signed = () => ok({ uploadUrl: "https://store/put", blobUrl: "blob://k", expiresAt: "2026-01-01T00:00Z" });
const FILE_SHA = createHash("sha256").update(Buffer.from("PK\u0003\u0004", "latin1")).digest("hex");

function setup(api: Reply[], transfers: Reply[] = [new Response(null, { status: 200 })], path = "/d/Site A.KMZ") {
  const bridge = installFakeBridge({
    "dialog.open": () => path,
    "fs.read_file": () => btoa("PK\u0003\u0004"),
  });
  const fetchImpl = scriptedFetch(...api);
  const transferFetchImpl = scriptedFetch(...transfers);
  const client = createApiClient({ baseUrl: "http://x", fetchImpl, transferFetchImpl });
  const queryClient = new QueryClient();
  const context = { client, token: "t", queryClient };
  return { bridge, fetchImpl, transferFetchImpl, queryClient, run: () => startKmzImport(undefined, context) };
}

const stage = () => WorkspaceStore.getState().createStage;

describe("KMZ import", () => {
  beforeEach(() => {
    WorkspaceStore.getState().reset();
    ProjectTabsStore.getState().reset();
  });
  afterEach(() => {
    removeFakeBridge();
    vi.useRealTimers();
  });

  it("uploads, creates, parses and opens the project in a tab, then closes the dialog", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const t = setup([signed, ok(project), ok(parsed)], [new Response(null, { status: 200 })], "/d/site.kml");
    await t.run();
    const dialog = t.bridge.calls.find((c) => c.cmd === "dialog.open")!.args;
    expect(dialog).toEqual({ multiple: false, filters: [{ name: "KMZ / KML", extensions: ["kmz", "kml"] }] });
    const [urlCall, createCall, parseCall] = t.fetchImpl.calls;
    expect(JSON.parse(String(urlCall!.init.body))).toEqual({
      kmzSha256: FILE_SHA,
      kmzSize: 4,
    });
    expect(JSON.parse(String(createCall!.init.body))).toEqual({
      name: "site",
      kmzBlobUrl: "blob://k",
      kmzSha256: FILE_SHA,
    });
    expect(parseCall!.url).toBe("http://x/v2/projects/p1/parse-kmz");
    expect(t.transferFetchImpl.calls[0]!.headers.get("content-type")).toBe("application/vnd.google-earth.kmz");
    expect(ProjectTabsStore.getState().tabs.map((x) => x.projectName)).toEqual(["Site A"]);
    expect(t.queryClient.getQueryData(queryKeys.project("t", "p1"))).toMatchObject({
      parsedKmz: parsed,
      kmzDownloadUrl: null,
      runs: [],
    });
    expect(stage()).toEqual({ kind: "done" });
    expect(WorkspaceStore.getState().busy).toBeNull();
    await vi.advanceTimersByTimeAsync(300);
    expect(stage()).toEqual({ kind: "idle" });
  });

  it("ignores a second start while one runs, and ignores results after Cancel", async () => {
    const parse = deferred<Response>();
    const t = setup([signed, ok(project), () => parse.promise]);
    const first = t.run();
    await vi.waitFor(() => expect(stage().kind).toBe("parsing"));
    await t.run();
    expect(t.bridge.callCount("dialog.open")).toBe(1);
    cancelKmzImport();
    parse.resolve(ok(parsed));
    await first;
    expect(stage()).toEqual({ kind: "idle" });
    expect(ProjectTabsStore.getState().tabs).toEqual([]);
    expect(t.queryClient.getQueryData(queryKeys.project("t", "p1"))).toBeUndefined();
  });

  it.each([
    ["a parsed project", () => ok(parsed)],
    ["a failure", () => json({ success: false, error: { code: "INTERNAL", message: "x" } }, 500)],
  ])("drops %s that arrives after sign-out or expiry: no tab, no cache entry, no dialog", async (_, reply) => {
    const parse = deferred<Response>();
    const t = setup([signed, ok(project), () => parse.promise]);
    const done = t.run();
    await vi.waitFor(() => expect(stage().kind).toBe("parsing"));
    endSession();
    WorkspaceStore.getState().reset();
    parse.resolve(reply());
    await done;
    expect(ProjectTabsStore.getState().tabs).toEqual([]);
    expect(t.queryClient.getQueryCache().getAll()).toEqual([]);
    expect(stage()).toEqual({ kind: "idle" });
  });

  it("stops at the failed step with the code and the validation findings", async () => {
    const failures = [
      { code: "EMPTY_KMZ", message: "m" },
      { code: 3, message: "n" },
    ];
    const body = { success: false, error: { code: "KMZ_VALIDATION_FAILED", message: "bad", details: { failures } } };
    const t = setup([signed, ok(project), json(body, 422)]);
    await t.run();
    expect(stage()).toEqual({
      kind: "error",
      failedAt: "parsing",
      code: "KMZ_VALIDATION_FAILED",
      kmzValidationFailures: [
        { code: "EMPTY_KMZ", message: "m" },
        { code: "UNKNOWN_VALIDATION_ERROR", message: "n" },
      ],
    });
  });

  it("fails an upload refused by the store at the first step, without a code", async () => {
    const t = setup([signed], [new Response(null, { status: 403 })]);
    await t.run();
    expect(stage()).toEqual({ kind: "error", failedAt: "uploading" });
    expect(t.fetchImpl.calls).toHaveLength(1);
  });

  it("shows a file that cannot be read in the error panel, and a cancelled dialog not at all", async () => {
    const t = setup([]);
    t.bridge.handlers["fs.read_file"] = () => {
      throw "read file: permission denied";
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    await t.run();
    expect(WorkspaceStore.getState().openError).toBe("read file: permission denied");
    expect(stage()).toEqual({ kind: "idle" });
    t.bridge.handlers["dialog.open"] = () => null;
    await t.run();
    expect(WorkspaceStore.getState().openError).toBeNull();
    expect(t.bridge.callCount("fs.read_file")).toBe(1);
  });
});

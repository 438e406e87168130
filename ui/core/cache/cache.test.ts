import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../api/client";
import { ApiError, S3DownloadError } from "../api/errors";
import { json, ok, scriptedFetch } from "../api/testing";
import type { RunDetail } from "../schemas/projects";
import "../testing/setupWire";
import { createRunWithRetry } from "./createRun";
import { cacheEffects } from "./effects";
import { cacheOwner, queryKeys } from "./keys";
import { runPollInterval } from "./policy";
import { createQueryClient } from "./queryClient";
import {
  layoutResultQuery,
  moduleFilesQuery,
  projectQuery,
  runQuery,
  supportTicketQuery,
  supportTicketsQuery,
  supportUnreadCountQuery,
} from "./queries";
import { queryRetryDelay, shouldRetryQuery } from "./retry";

function runDetail(status: string, sliceStates: string[] = []): RunDetail {
  return {
    id: "r1",
    projectId: "p1",
    name: "Layout",
    params: {},
    inputsSnapshot: {},
    createdAt: "x",
    deletedAt: null,
    status,
    cancelledAt: null,
    failedAt: null,
    failureReason: null,
    layoutResultBlobUrl: null,
    energyResultBlobUrl: null,
    exportsBlobUrls: [],
    thumbnailBlobUrl: null,
    slices: sliceStates.map((s, i) => ({
      id: `s${i}`,
      plotIndex: i,
      status: s,
      thumbnailBlobUrl: null,
      startedAt: null,
      completedAt: null,
    })),
  };
}

describe("run polling interval", () => {
  it.each([
    ["QUEUED", [], 3000],
    ["RUNNING", ["RUNNING", "DONE"], 3000],
    ["RUNNING", ["DONE", "DONE"], 1000],
    ["RUNNING", [], 3000],
  ])("%s with slices %j polls from %i ms with up to 10 %% jitter", (status, slices, base) => {
    const run = runDetail(status, slices);
    expect(runPollInterval(run, false, () => 0)).toBe(base);
    expect(runPollInterval(run, false, () => 0.999)).toBeCloseTo(base * 1.0999, 0);
  });

  it.each(["DONE", "FAILED", "CANCELLED", "SOMETHING_NEW"])("stops for %s", (status) => {
    expect(runPollInterval(runDetail(status), false)).toBe(false);
  });

  it("stops while in error or without data", () => {
    expect(runPollInterval(runDetail("RUNNING"), true)).toBe(false);
    expect(runPollInterval(undefined, false)).toBe(false);
  });

  it("draws the read's interval once per answer, so renders of a view do not restart the timer", () => {
    const client = createApiClient({ baseUrl: "http://x", fetchImpl: scriptedFetch() });
    const draws = [0, 0.5];
    const interval = runQuery(client, "t", "p1", "r1", () => draws.shift()!).refetchInterval as (
      read: unknown,
    ) => number;
    const read = { state: { data: runDetail("RUNNING"), status: "success", dataUpdatedAt: 1000, errorUpdatedAt: 0 } };
    expect([interval(read), interval(read)]).toEqual([3000, 3000]);
    read.state = { ...read.state, dataUpdatedAt: 4000 };
    expect(interval(read)).toBe(3150);
  });
});

describe("support polling interval", () => {
  const client = createApiClient({ baseUrl: "http://x", fetchImpl: scriptedFetch() });
  it.each([
    ["ticket list", (r: () => number) => supportTicketsQuery(client, "t", r), 30000],
    ["ticket", (r: () => number) => supportTicketQuery(client, "t", "k1", r), 30000],
    ["unread count", (r: () => number) => supportUnreadCountQuery(client, "t", r), 60000],
  ])("the %s polls every %i ms plus up to 10 %% jitter, drawn anew after every answer", (_, options, base) => {
    const draws = [0, 0.5, 0.999];
    const interval = options(() => draws.shift()!).refetchInterval as (read: unknown) => number;
    const read = { state: { dataUpdatedAt: 1000, errorUpdatedAt: 0 } };
    // Asked again (a view rendering) before the next answer: the same interval, so the timer keeps running.
    expect([interval(read), interval(read)]).toEqual([base, base]);
    read.state = { dataUpdatedAt: 2000, errorUpdatedAt: 0 };
    expect(interval(read)).toBe(base * 1.05);
    read.state = { dataUpdatedAt: 2000, errorUpdatedAt: 3000 };
    expect(interval(read)).toBeCloseTo(base * 1.0999, 0);
  });
});

describe("query retry rule", () => {
  it.each([
    [new ApiError("x", 0), false],
    [new ApiError("x", 404), false],
    [new S3DownloadError("EXPIRED_URL", 403, "x"), false],
    [new ApiError("x", 503), true],
    [new S3DownloadError("TRANSIENT", 500, "x"), true],
    [new Error("parser"), true],
  ])("%o retryable: %s", (error, retryable) => {
    expect(shouldRetryQuery(0, error, 3)).toBe(retryable);
  });

  it.each([
    [new ApiError("no answer", 0), true],
    [new ApiError("x", 404), false],
    [new ApiError("x", 503), true],
  ])("a read that retries failures without an answer: %o retryable: %s", (error, retryable) => {
    expect(shouldRetryQuery(0, error, 3, true)).toBe(retryable);
    expect(shouldRetryQuery(3, error, 3, true)).toBe(false);
  });

  it("backs off 1 s, 2 s, 4 s up to 30 s and stops at the limit", () => {
    expect([0, 1, 2, 5, 10].map(queryRetryDelay)).toEqual([1000, 2000, 4000, 30000, 30000]);
    expect(shouldRetryQuery(2, new ApiError("x", 503), 3)).toBe(true);
    expect(shouldRetryQuery(3, new ApiError("x", 503), 3)).toBe(false);
  });
});

describe("run read in the cache", () => {
  let qc: QueryClient;
  beforeEach(() => {
    vi.useFakeTimers();
    qc = createQueryClient();
  });
  afterEach(() => {
    qc.clear();
    vi.useRealTimers();
  });

  function observe(fetchImpl: ReturnType<typeof scriptedFetch>) {
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    const observer = new QueryObserver(
      qc,
      runQuery(client, "tok", "p1", "r1", () => 0.5),
    );
    const unsubscribe = observer.subscribe(() => {});
    return unsubscribe;
  }

  it("polls a running run every 3.15 s, every 1.05 s while joining, and stops once done", async () => {
    const fetchImpl = scriptedFetch(
      ok(runDetail("RUNNING", ["RUNNING"])),
      ok(runDetail("RUNNING", ["DONE"])),
      ok(runDetail("RUNNING", ["DONE"])),
      ok(runDetail("DONE", ["DONE"])),
    );
    const stop = observe(fetchImpl);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchImpl.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3149);
    expect(fetchImpl.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchImpl.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1050);
    expect(fetchImpl.calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1050);
    expect(fetchImpl.calls).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetchImpl.calls).toHaveLength(4);
    stop();
  });

  it.each<[string, () => Response | Error]>([
    ["a 503", () => json({}, 503)],
    ["no answer (status 0)", () => new TypeError("connection refused")],
  ])("retries %s after 1 s, 2 s and 4 s, then keeps the error and stops", async (_, reply) => {
    const fetchImpl = scriptedFetch(...Array.from({ length: 4 }, () => reply()));
    const stop = observe(fetchImpl);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(999);
    expect(fetchImpl.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchImpl.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(fetchImpl.calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(4000);
    expect(fetchImpl.calls).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fetchImpl.calls).toHaveLength(4);
    expect(qc.getQueryState(queryKeys.run("p1", "r1"))?.status).toBe("error");
    stop();
  });

  it("one poll without an answer does not end the polling of a running run", async () => {
    const fetchImpl = scriptedFetch(
      ok(runDetail("RUNNING", ["RUNNING"])),
      new TypeError("Request to /v2/projects/p1/runs/r1 timed out"),
      ok(runDetail("RUNNING", ["RUNNING"])),
      ok(runDetail("DONE", ["DONE"])),
    );
    const stop = observe(fetchImpl);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(3150);
    expect(fetchImpl.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetchImpl.calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(3150);
    expect(fetchImpl.calls).toHaveLength(4);
    expect(qc.getQueryData<RunDetail>(queryKeys.run("p1", "r1"))?.status).toBe("DONE");
    stop();
  });

  it("does not retry a 404", async () => {
    const fetchImpl = scriptedFetch(json({}, 404));
    const stop = observe(fetchImpl);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetchImpl.calls).toHaveLength(1);
    stop();
  });

  it("replaces a layout result downloaded again without reading the one it held", async () => {
    let reads = 0;
    const documentOf = (n: number) => ({
      n,
      get features() {
        reads += 1;
        return [];
      },
    });
    let downloads = 0;
    const observer = new QueryObserver(
      qc,
      layoutResultQuery("r1", "https://s3/doc", async () => documentOf(++downloads)),
    );
    const stop = observer.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(0);
    await observer.refetch();
    expect(observer.getCurrentResult().data).toMatchObject({ n: 2 });
    expect(reads).toBe(0);
    stop();
  });

  it("does not retry a result download refused with 403", async () => {
    const load = vi.fn(async () => {
      throw new S3DownloadError("EXPIRED_URL", 403, "S3 GET failed: HTTP 403");
    });
    const observer = new QueryObserver(qc, layoutResultQuery("r1", "https://s3/doc", load));
    const stop = observer.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(60_000);
    expect(load).toHaveBeenCalledTimes(1);
    stop();
  });
});

function jwt(claims: object): string {
  const payload = btoa(JSON.stringify(claims)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return `eyJhbGciOiJSUzI1NiJ9.${payload}.sig`;
}

describe("keys of a renewed token", () => {
  const first = jwt({ sub: "u1", exp: 1 });
  const renewed = jwt({ sub: "u1", exp: 2 });
  const other = jwt({ sub: "u2", exp: 1 });
  const keyed: [string, (token: string) => readonly unknown[]][] = [
    ["projects", (t) => queryKeys.projects(t)],
    ["project", (t) => queryKeys.project(t, "p1")],
    ["module list", (t) => queryKeys.hardwareModules(t)],
    ["inverter list", (t) => queryKeys.hardwareInverters(t)],
    ["support tickets", (t) => queryKeys.supportTickets(t)],
    ["support ticket", (t) => queryKeys.supportTicket(t, "k1")],
    ["unread count", (t) => queryKeys.supportUnreadCount(t)],
  ];
  it.each(keyed)("%s: the same user keeps the key, another user gets another, and no key holds the token", (_, key) => {
    expect(key(renewed)).toEqual(key(first));
    expect(key(other)).not.toEqual(key(first));
    expect(JSON.stringify(key(first))).not.toContain(first);
  });

  it("a token that names no user stands for itself", () => {
    expect(cacheOwner("opaque-1")).toBe("opaque-1");
    expect(cacheOwner(jwt({ name: "no sub" }))).not.toBe(cacheOwner(jwt({ name: "no sub", exp: 2 })));
  });

  it("the library list stays on screen, without a new fetch, when the token is renewed", async () => {
    const qc = createQueryClient();
    const fetchImpl = scriptedFetch(ok([]));
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    const observer = new QueryObserver(qc, moduleFilesQuery(client, first));
    const stop = observer.subscribe(() => {});
    await vi.waitFor(() => expect(observer.getCurrentResult().status).toBe("success"));
    observer.setOptions(moduleFilesQuery(client, renewed));
    expect(observer.getCurrentResult().data).toEqual([]);
    expect(fetchImpl.calls).toHaveLength(1);
    stop();
    qc.clear();
  });
});

describe("refreshing the project's run list", () => {
  let qc: QueryClient;
  beforeEach(() => (qc = createQueryClient()));
  afterEach(() => qc.clear());

  it("joins a fetch in flight instead of cancelling it, and a cancelled read aborts its request", async () => {
    const signals: AbortSignal[] = [];
    const client = createApiClient({
      baseUrl: "http://x",
      fetchImpl: (_url, init) => {
        signals.push(init!.signal!);
        return new Promise<Response>(() => {});
      },
    });
    const observer = new QueryObserver(qc, { ...projectQuery(client, "tok", "p1"), staleTime: 0 });
    const stop = observer.subscribe(() => {});
    await vi.waitFor(() => expect(signals).toHaveLength(1));
    cacheEffects.runsRefreshed(qc, "tok", "p1");
    cacheEffects.runsRefreshed(qc, "tok", "p1");
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(signals).toHaveLength(1);
    expect(signals[0]!.aborted).toBe(false);
    await qc.cancelQueries({ queryKey: queryKeys.project("tok", "p1") });
    expect(signals[0]!.aborted).toBe(true);
    stop();
  });
});

describe("a result document whose address expired", () => {
  let qc: QueryClient;
  beforeEach(() => (qc = createQueryClient()));
  afterEach(() => qc.clear());

  const refused = new S3DownloadError("EXPIRED_URL", 403, "S3 GET failed: HTTP 403");
  it.each<[string, (string | null)[], string[], "success" | "error"]>([
    [
      "is downloaded again from the latest detail's address",
      ["https://s3/doc?new"],
      ["https://s3/doc?old", "https://s3/doc?new"],
      "success",
    ],
    ["keeps the refusal when the latest detail has no address", [null], ["https://s3/doc?old"], "error"],
  ])("%s (once)", async (_, renewed, tried, outcome) => {
    const load = vi.fn(async (url: string) => {
      if (url.endsWith("old")) throw refused;
      return { url };
    });
    const renew = vi.fn(async () => renewed.shift() ?? null);
    const observer = new QueryObserver(qc, layoutResultQuery("r1", "https://s3/doc?old", load, renew));
    const stop = observer.subscribe(() => {});
    await vi.waitFor(() => expect(observer.getCurrentResult().status).toBe(outcome));
    expect(load.mock.calls.map(([url]) => url)).toEqual(tried);
    expect(renew).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe("create-run retry", () => {
  afterEach(() => vi.useRealTimers());

  it("409, 409, then 201: one run, waits of 200 and 400 ms, one idempotency key", async () => {
    vi.useFakeTimers();
    const created = {
      run: { ...runDetail("QUEUED"), allSlicesCompletedAt: null },
      upload: { uploadUrl: "https://s/u", blobUrl: "b", expiresAt: "2026-01-01T00:00Z", type: "layout" },
    };
    const fetchImpl = scriptedFetch(json({}, 409), json({}, 409), ok(created));
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    const result = createRunWithRetry(client, "t", "p1", { a: 1 }, "key-1", () => `Layout @ ${Date.now()}`);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchImpl.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(199);
    expect(fetchImpl.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchImpl.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(400);
    await expect(result).resolves.toMatchObject({ run: { id: "r1" } });
    const bodies = fetchImpl.calls.map((c) => JSON.parse(String(c.init.body)));
    expect(new Set(bodies.map((b) => b.idempotencyKey))).toEqual(new Set(["key-1"]));
    const start = Date.now() - 600;
    expect(bodies[0]).toEqual({
      name: `Layout @ ${start}`,
      params: { a: 1 },
      inputsSnapshot: { a: 1 },
      idempotencyKey: "key-1",
    });
    // Each attempt names the run at its own time.
    expect(bodies.map((b) => b.name)).toEqual([
      `Layout @ ${start}`,
      `Layout @ ${start + 200}`,
      `Layout @ ${start + 600}`,
    ]);
  });

  it("a 422 fails at once", async () => {
    const fetchImpl = scriptedFetch(json({}, 422));
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    await expect(createRunWithRetry(client, "t", "p1", {})).rejects.toMatchObject({ status: 422 });
    expect(fetchImpl.calls).toHaveLength(1);
  });
});

describe("effects of changes", () => {
  it("deleting a run removes it from the cached detail at once and drops its entries", () => {
    const qc = createQueryClient();
    const detail = { id: "p1", runs: [{ id: "r1" }, { id: "r2" }] };
    qc.setQueryData(queryKeys.project("t", "p1"), detail);
    qc.setQueryData(queryKeys.run("p1", "r1"), runDetail("DONE"));
    qc.setQueryData(queryKeys.layoutResult("r1"), []);
    qc.setQueryData(queryKeys.projects("t"), []);
    cacheEffects.runDeleted(qc, "t", "p1", "r1");
    expect(qc.getQueryData<{ runs: { id: string }[] }>(queryKeys.project("t", "p1"))?.runs).toEqual([{ id: "r2" }]);
    expect(qc.getQueryData(queryKeys.run("p1", "r1"))).toBeUndefined();
    expect(qc.getQueryData(queryKeys.layoutResult("r1"))).toBeUndefined();
    expect(qc.getQueryState(queryKeys.projects("t"))?.isInvalidated).toBe(true);
  });

  it("deleting a project closes its tabs, removes its stored keys and drops its detail", () => {
    const qc = createQueryClient();
    localStorage.setItem("tessaray.project.p1.x", "1");
    localStorage.setItem("tessaray.project.p10.x", "1");
    qc.setQueryData(queryKeys.project("t", "p1"), { id: "p1" });
    const closeTabs = vi.fn();
    cacheEffects.projectDeleted(qc, "t", "p1", closeTabs);
    expect(closeTabs).toHaveBeenCalledWith("p1");
    expect(Object.keys(localStorage)).toEqual(["tessaray.project.p10.x"]);
    expect(qc.getQueryData(queryKeys.project("t", "p1"))).toBeUndefined();
    localStorage.clear();
  });
});

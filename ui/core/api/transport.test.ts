import { afterEach, describe, expect, it, vi } from "vitest";
import "../testing/setupWire";
import { createApiClient } from "./client";
import { ApiError } from "./errors";
import { DEFAULT_TIMEOUT_MS, uploadTimeoutMs } from "./transport";
import { json, ok, scriptedFetch } from "./testing";

const summary = {
  id: "p1",
  name: "Site",
  kmzBlobUrl: "blob://p1",
  kmzSha256: "a".repeat(64),
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  runsCount: 0,
  lastRunAt: null,
  mostRecentRunThumbnailBlobUrl: null,
  boundaryGeojson: null,
};

afterEach(() => vi.useRealTimers());

describe("addressing and headers", () => {
  it.each([
    ["http://api.test", "http://api.test/v2/projects"],
    ["http://api.test/", "http://api.test/v2/projects"],
    ["http://api.test//", "http://api.test//v2/projects"],
  ])("base %s gives %s", async (baseUrl, expected) => {
    const fetchImpl = scriptedFetch(ok([]));
    const client = createApiClient({ baseUrl, fetchImpl });
    await client.listProjectsV2("tok");
    expect(fetchImpl.calls[0].url).toBe(expected);
  });

  it("sends the bearer token and JSON headers, and percent-encodes path parameters", async () => {
    const fetchImpl = scriptedFetch(new Response(null, { status: 204 }));
    const client = createApiClient({ baseUrl: "http://api.test", fetchImpl });
    await client.deleteRunV2("tok", "a/b c", "r?1");
    const { url, headers, init } = fetchImpl.calls[0];
    expect(url).toBe("http://api.test/v2/projects/a%2Fb%20c/runs/r%3F1");
    expect(init.method).toBe("DELETE");
    expect(headers.get("authorization")).toBe("Bearer tok");
    expect(headers.get("content-type")).toBe("application/json");
    expect(headers.get("accept")).toBe("application/json");
  });
});

describe("time-out", () => {
  it("fails with status 0 and the time-out message when no headers arrive", async () => {
    vi.useFakeTimers();
    const client = createApiClient({ baseUrl: "http://api.test", fetchImpl: () => new Promise<Response>(() => {}) });
    const pending = client.listProjectsV2("tok").catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(15000);
    const err = (await pending) as ApiError;
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status).toBe(0);
    expect(err.message).toBe("Request to /v2/projects timed out after 15000ms");
  });

  it("says Upload for multipart requests and aborts the attempt's signal", async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    const client = createApiClient({
      baseUrl: "http://api.test",
      timeoutMs: 50,
      fetchImpl: (_url, init) => {
        signal = init?.signal ?? undefined;
        return new Promise<Response>(() => {});
      },
    });
    // One byte at the slowest rate adds 1 ms to the time-out.
    const pending = client.uploadModuleFile("tok", new Blob(["x"]), "m.pan").catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(51);
    expect(((await pending) as ApiError).message).toBe("Upload to /v2/hardware/modules timed out after 51ms");
    expect(signal?.aborted).toBe(true);
  });

  it.each([
    [0, 15_000],
    [125_000, 16_000],
    [2_000_000, 31_000],
    [64 * 1024 * 1024, 15_000 + 536_871],
  ])("an upload of %i bytes times out after %i ms", (bytes, ms) => {
    expect(uploadTimeoutMs(DEFAULT_TIMEOUT_MS, bytes)).toBe(ms);
  });

  it("a weather file of 2 MB still uploading after 15 s is not cut off", async () => {
    vi.useFakeTimers();
    let settled = false;
    const client = createApiClient({ baseUrl: "http://api.test", fetchImpl: () => new Promise<Response>(() => {}) });
    const file = new Blob([new Uint8Array(2_000_000)]);
    const pending = client.uploadProjectWeatherCsv("tok", "p1", file, "w.csv").catch((e: unknown) => {
      settled = true;
      return e;
    });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(((await pending) as ApiError).message).toMatch(
      /^Upload to \/v2\/projects\/p1\/weather timed out after 310\d\dms$/,
    );
  });

  it("a caller's abort aborts the request at once (the shell then cancels it in its pool)", async () => {
    let signal: AbortSignal | undefined;
    const client = createApiClient({
      baseUrl: "http://api.test",
      fetchImpl: (_url, init) => {
        signal = init?.signal ?? undefined;
        return new Promise<Response>(() => {});
      },
    });
    const caller = new AbortController();
    const pending = client.getProjectV2("tok", "p1", caller.signal).catch((e: unknown) => e);
    await vi.waitFor(() => expect(signal).toBeDefined());
    caller.abort();
    expect(signal?.aborted).toBe(true);
    expect(await pending).toMatchObject({ status: 0, message: "Request to /v2/projects/p1 was cancelled" });
  });

  it("passes a network failure's own message with status 0", async () => {
    const client = createApiClient({
      baseUrl: "http://x",
      fetchImpl: scriptedFetch(new TypeError("connection refused")),
    });
    await expect(client.listProjectsV2("t")).rejects.toMatchObject({ status: 0, message: "connection refused" });
  });
});

describe("refresh and retry on 401", () => {
  it("retries once with the new token and reports it", async () => {
    const fetchImpl = scriptedFetch(json({}, 401), ok([summary]));
    const onUnauthorized = vi.fn(async () => "new");
    const onRequestSucceeded = vi.fn();
    const client = createApiClient({ baseUrl: "http://x", fetchImpl, onUnauthorized, onRequestSucceeded });
    await expect(client.listProjectsV2("old")).resolves.toHaveLength(1);
    expect(onUnauthorized).toHaveBeenCalledWith("old");
    expect(fetchImpl.calls[1].headers.get("authorization")).toBe("Bearer new");
    expect(onRequestSucceeded).toHaveBeenCalledTimes(1);
    expect(onRequestSucceeded).toHaveBeenCalledWith("new");
  });

  it("does not refresh a second time when the retry is refused too", async () => {
    const fetchImpl = scriptedFetch(json({}, 401), json({}, 401));
    const onUnauthorized = vi.fn(async () => "new");
    const onRequestSucceeded = vi.fn();
    const client = createApiClient({ baseUrl: "http://x", fetchImpl, onUnauthorized, onRequestSucceeded });
    await expect(client.listProjectsV2("old")).rejects.toMatchObject({ status: 401 });
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(onRequestSucceeded).not.toHaveBeenCalled();
  });

  it("fails with the first 401 when the refresh fails", async () => {
    const body = { success: false, error: { code: "UNAUTHORIZED", message: "token expired" } };
    const fetchImpl = scriptedFetch(json(body, 401));
    const client = createApiClient({
      baseUrl: "http://x",
      fetchImpl,
      onUnauthorized: () => Promise.reject(new Error("no refresh token")),
    });
    await expect(client.listProjectsV2("old")).rejects.toMatchObject({
      status: 401,
      code: "UNAUTHORIZED",
      message: "token expired",
    });
    expect(fetchImpl.calls).toHaveLength(1);
  });
});

describe("error envelopes", () => {
  it.each([
    [
      "strict",
      { success: false, error: { code: "NOT_FOUND", message: "Project missing", details: { id: 1 } } },
      "Project missing",
      "NOT_FOUND",
    ],
    [
      "strict with an unknown code falls back to lenient",
      { success: false, error: { code: "TEAPOT", message: "brewing" } },
      "brewing",
      undefined,
    ],
    ["lenient", { error: { message: "bad thing", code: "X" } }, "bad thing", undefined],
    ["neither", { message: "plain" }, "HTTP 422", undefined],
  ])("%s", async (_name, body, message, code) => {
    const client = createApiClient({ baseUrl: "http://x", fetchImpl: scriptedFetch(json(body, 422)) });
    const err = (await client.listProjectsV2("t").catch((e: unknown) => e)) as ApiError;
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status).toBe(422);
    expect(err.message).toBe(message);
    expect(err.code).toBe(code);
    expect(err.body).toEqual(body);
  });

  it("an HTML 500 gives 'HTTP 500' and a null body", async () => {
    const html = new Response("<html>oops</html>", { status: 500, headers: { "content-type": "text/html" } });
    const client = createApiClient({ baseUrl: "http://x", fetchImpl: scriptedFetch(html) });
    await expect(client.listProjectsV2("t")).rejects.toMatchObject({ status: 500, message: "HTTP 500", body: null });
  });

  it("multipart uploads read only the strict envelope", async () => {
    const client = createApiClient({
      baseUrl: "http://x",
      fetchImpl: scriptedFetch(json({ error: { message: "lenient text" } }, 400)),
    });
    await expect(client.uploadInverterFile("t", new Blob(["x"]), "i.ond")).rejects.toMatchObject({
      status: 400,
      message: "HTTP 400",
    });
  });
});

describe("answers", () => {
  it("a schema failure is an ApiError with status 0, the label and the whole answer", async () => {
    const answer = { success: true, data: [{ ...summary, runsCount: -1 }] };
    const client = createApiClient({ baseUrl: "http://x", fetchImpl: scriptedFetch(json(answer)) });
    const err = (await client.listProjectsV2("t").catch((e: unknown) => e)) as ApiError;
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status).toBe(0);
    expect(err.message).toMatch(/^List-projects response failed schema validation: data\.0\.runsCount: /);
    expect(err.body).toEqual(answer);
  });

  it("a success answer that is not JSON fails with the parser's error", async () => {
    const client = createApiClient({
      baseUrl: "http://x",
      fetchImpl: scriptedFetch(new Response("nope", { status: 200 })),
    });
    const err = await client.listProjectsV2("t").catch((e: unknown) => e);
    expect(err).toBeInstanceOf(SyntaxError);
  });

  it("module uploads accept the bare record; weather uploads need the envelope", async () => {
    const moduleFile = {
      id: "m1",
      provenance: "USER",
      ownerUserId: "u",
      originalFileName: "a.PAN",
      displayName: null,
      fileSize: 10,
      fileSha256: "b".repeat(64),
      parseStatus: "OK",
      parseError: null,
      manufacturer: "M",
      model: "X",
      pnomWp: 550,
      widthM: null,
      heightM: null,
      weightKg: null,
      cellCount: null,
      technology: null,
      muPmppPctPerC: null,
      iscA: null,
      vocV: null,
      impA: null,
      vmpV: null,
      isBifacial: false,
      bifacialityFactor: null,
      vMaxIecV: null,
      yearBegin: null,
      createdAt: "t",
      updatedAt: "t",
      downloadUrl: null,
    };
    const weather = {
      blobUrl: "b",
      fileName: "w.csv",
      sha256: "c".repeat(64),
      fileSize: 1,
      parsedAt: "2026-01-01T00:00Z",
      nHours: 8760,
      hasGti: false,
      hasTemp: true,
      annualGhiKwhM2: 1800,
      annualGtiKwhM2: null,
      annualAvgTempC: 12,
      fileType: "generic",
    };
    const fetchImpl = scriptedFetch(json(moduleFile, 201), json(weather, 201));
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    await expect(client.uploadModuleFile("t", new Blob(["x"]), "a.PAN")).resolves.toMatchObject({ id: "m1" });
    const form = fetchImpl.calls[0].init.body as FormData;
    expect((form.get("file") as File).name).toBe("a.PAN");
    expect(fetchImpl.calls[0].headers.has("content-type")).toBe(false);
    await expect(client.uploadProjectWeatherCsv("t", "p1", new Blob(["x"]), "w.csv", "key-1")).rejects.toThrow(
      /^Upload-weather-csv response failed schema validation/,
    );
    expect(fetchImpl.calls[1].headers.get("idempotency-key")).toBe("key-1");
  });

  it("the weather download address is null on 404 and an error on 500", async () => {
    const fetchImpl = scriptedFetch(json({}, 404), json({}, 500));
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    await expect(client.getProjectWeatherCsvDownloadUrl("t", "p1")).resolves.toBeNull();
    await expect(client.getProjectWeatherCsvDownloadUrl("t", "p1")).rejects.toMatchObject({ status: 500 });
  });
});

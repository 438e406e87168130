import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { S3DownloadError } from "../../core/api/errors";
import { json, scriptedFetch, type Reply } from "../../core/api/testing";
import { layoutResultQuery } from "../../core/cache/queries";
import type { FetchLike } from "../../core/shellFetch";
import { downloadLayoutResult } from "./download";

const status = (s: number) => new Response("nope", { status: s });
const text = (body: string) => new Response(body, { status: 200 });

describe("layout result download and check", () => {
  it("accepts any JSON array, an empty one included, and sends no authorisation", async () => {
    const fetchImpl = scriptedFetch(json([{ boundary_name: "A" }]), text("[]"));
    await expect(downloadLayoutResult("https://s3/r", fetchImpl)).resolves.toEqual([{ boundary_name: "A" }]);
    await expect(downloadLayoutResult("https://s3/r", fetchImpl)).resolves.toEqual([]);
    expect(fetchImpl.calls.every((c) => !c.headers.has("authorization"))).toBe(true);
  });

  it.each([
    [403, "EXPIRED_URL"],
    [404, "UNEXPECTED"],
    [500, "UNEXPECTED"],
    [503, "UNEXPECTED"],
  ])("an answer %i fails as %s with its status", async (code, kind) => {
    const err = await downloadLayoutResult("https://s3/r", scriptedFetch(status(code))).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(S3DownloadError);
    expect(err).toMatchObject({ kind, status: code, message: `Layout result download failed: HTTP ${code}` });
  });

  it("a body that is not JSON fails without status, with the parser's message", async () => {
    const err = (await downloadLayoutResult("https://s3/r", scriptedFetch(text("{oops"))).catch(
      (e: unknown) => e,
    )) as S3DownloadError;
    expect(err).toMatchObject({ kind: "UNEXPECTED", status: 0 });
    expect(err.message).toMatch(/^Run result is not valid JSON: .+/);
  });

  it.each([
    ['{"plots":[],"version":2}', 'top-level keys ["plots","version"]'],
    ["42", "value type number"],
    ['"text"', "value type string"],
    ["null", "value type null"],
  ])("JSON that is not an array (%s) tells what it found", async (body, found) => {
    const err = (await downloadLayoutResult("https://s3/r", scriptedFetch(text(body))).catch(
      (e: unknown) => e,
    )) as S3DownloadError;
    expect(err).toMatchObject({ kind: "UNEXPECTED", status: 0 });
    expect(err.message.startsWith("Run result has unexpected shape: expected a JSON array of LayoutResult dicts")).toBe(
      true,
    );
    expect(err.message).toContain(found);
    expect(err.message.endsWith("re-Generate this run.")).toBe(true);
  });

  it("a network failure is passed on as the client reported it", async () => {
    const failure = new TypeError("connection reset");
    await expect(downloadLayoutResult("https://s3/r", scriptedFetch(failure))).rejects.toBe(failure);
  });
});

describe("layout result retries under the cache", () => {
  afterEach(() => vi.useRealTimers());

  async function fetchUnderCache(...replies: Reply[]) {
    vi.useFakeTimers();
    const fetchImpl = scriptedFetch(...replies);
    const qc = new QueryClient();
    const times: number[] = [];
    const start = Date.now();
    const timed: FetchLike = (url, init) => {
      times.push(Date.now() - start);
      return fetchImpl(url, init);
    };
    const outcome = qc
      .fetchQuery(layoutResultQuery("run-1", "https://s3/r", (url) => downloadLayoutResult(url, timed)))
      .then(
        (data) => ({ data }),
        (error: unknown) => ({ error }),
      );
    await vi.advanceTimersByTimeAsync(10_000);
    return { result: await outcome, times };
  }

  it.each([
    ["a 403", [status(403)], 1],
    ["a 404", [status(404)], 1],
    ["a malformed document", [text("{}")], 1],
    ["a body that is not JSON", [text("<html>")], 1],
  ])("%s fails at once", async (_, replies, calls) => {
    const { result, times } = await fetchUnderCache(...replies);
    expect(result).toHaveProperty("error");
    expect(times).toHaveLength(calls);
  });

  it("5xx answers and network failures are retried twice, after 1 s and 2 s", async () => {
    const { result, times } = await fetchUnderCache(status(503), new TypeError("offline"), text("[]"));
    expect(result).toEqual({ data: [] });
    expect(times).toHaveLength(3);
    expect(times).toEqual([0, 1000, 3000]);
  });

  it("keeps the error after the second retry", async () => {
    const { result, times } = await fetchUnderCache(status(500), status(502), status(503));
    expect((result as { error: S3DownloadError }).error).toMatchObject({ status: 503 });
    expect(times).toHaveLength(3);
  });
});

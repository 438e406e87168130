import { afterEach, describe, expect, it, vi } from "vitest";
import { S3DownloadError } from "../../core/api/errors";
import { scriptedFetch } from "../../core/api/testing";
import { derivedLayoutOf } from "./derived";
import { downloadLayout, downloadLayoutResult } from "./download";
import type { LayoutDocument } from "./document";
import { BodyPieces, isArrayBuffer, layoutMessages, transferablesOf, type LayoutWorkerInput } from "./layoutFromBody";
import { layoutOffThread } from "./layoutOffThread";

const ring = [
  [72, 25],
  [72.001, 25],
  [72.001, 25.001],
  [72, 25.001],
  [72, 25],
];
const shifted = (dx: number) => ring.map(([x, y]) => [x + dx, y]);
const doc = [
  {
    boundary_name: "A",
    placed_tables: [
      { row_index: 0, col_index: 0 },
      { row_index: 0, col_index: 1 },
      { row_index: 0, col_index: 2 },
    ],
    placed_tables_wgs84: [ring, shifted(0.002), shifted(0.004)],
    placed_icrs: [{ index: 1 }],
    placed_icrs_wgs84: [ring],
    dc_cable_runs: [{ index: 0, length_m: 40 }],
    dc_cable_runs_wgs84: [
      [
        [72, 25],
        [72.001, 25],
      ],
    ],
    num_las: 0,
    total_capacity_mwp: 2,
  },
  {
    boundary_name: "B",
    placed_tables: [{ row_index: 0, col_index: 0 }],
    placed_tables_wgs84: [shifted(0.01)],
    total_capacity_mwp: 1,
  },
] as unknown as LayoutDocument;

/**
 * A worker that runs the real worker code, with the page and the worker kept apart by structured
 * clones, handing over what the real ones hand over.
 */
class FakeWorker {
  static scriptFails = false;
  static stopsWhileWorking = false;
  static started = 0;
  static pieces = 0;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  terminated = false;
  private readonly body = new BodyPieces();
  constructor() {
    FakeWorker.started += 1;
    setTimeout(() => {
      if (FakeWorker.scriptFails) this.onerror?.(new ErrorEvent("error", { message: "SyntaxError: unexpected token" }));
      else this.onmessage?.(new MessageEvent("message", { data: { ready: true } }));
    }, 0);
  }
  postMessage(input: LayoutWorkerInput, transfer: Transferable[] = []) {
    const received = structuredClone(input, { transfer });
    if (isArrayBuffer(received)) FakeWorker.pieces += 1;
    setTimeout(() => {
      if (this.terminated) return;
      if (FakeWorker.stopsWhileWorking) {
        this.onerror?.(new ErrorEvent("error", { message: "RangeError: Array buffer allocation failed" }));
        return;
      }
      const whole = this.body.take(received);
      if (!whole) return;
      for (const message of layoutMessages(whole))
        this.onmessage?.(
          new MessageEvent("message", { data: structuredClone(message, { transfer: transferablesOf(message) }) }),
        );
    }, 0);
  }
  terminate() {
    this.terminated = true;
  }
}

/** An answer whose body arrives in pieces of `size` bytes and then, with `failure`, breaks off. */
function answer(text: string, size = 7, failure?: Error): Response {
  const bytes = new TextEncoder().encode(text);
  let at = 0;
  return new Response(
    new ReadableStream<Uint8Array>({
      pull(controller) {
        if (at < bytes.length) {
          controller.enqueue(bytes.slice(at, at + size));
          at += size;
        } else if (failure) controller.error(failure);
        else controller.close();
      },
    }),
  );
}

const failures = [
  ["a body that is not JSON", "{oops"],
  ["an object", '{"plots":[]}'],
  ["a number", "42"],
];

describe.each([
  ["on the page (no workers)", false],
  ["in the layout worker", true],
])("layout result parsed %s", (_, withWorker) => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeWorker.scriptFails = false;
    FakeWorker.started = 0;
    FakeWorker.pieces = 0;
  });
  const setUp = () => withWorker && vi.stubGlobal("Worker", FakeWorker);

  it("derives the same layout as the page's own derivation", async () => {
    setUp();
    const layout = await layoutOffThread(answer(JSON.stringify(doc)));
    expect(layout).toEqual(derivedLayoutOf(structuredClone(doc)));
    expect(layout.geometry.tables.features.map((f) => f.properties)).toEqual([
      { boundary: "A", row: 0, col: 0 },
      { boundary: "A", row: 0, col: 1 },
      { boundary: "A", row: 0, col: 2 },
      { boundary: "B", row: 0, col: 0 },
    ]);
    expect(layout.geometry.icrLabels).toMatchObject([{ text: "ICR-1" }]);
    expect(layout.summary).toMatchObject({ totalMwp: 3 });
    expect(FakeWorker.started).toBe(withWorker ? 1 : 0);
    // The body reaches the worker piece by piece, as it arrives.
    if (withWorker) expect(FakeWorker.pieces).toBeGreaterThan(10);
  });

  it("a body that breaks off while arriving fails the load as the HTTP client reported it", async () => {
    setUp();
    const lost = new TypeError("network error");
    await expect(layoutOffThread(answer(JSON.stringify(doc), 7, lost))).rejects.toBe(lost);
  });

  it("derives the same layout from a document with shapes the map's packing does not take", async () => {
    setUp();
    const odd = structuredClone(doc);
    odd[0]!.dc_cable_runs_wgs84 = [
      [
        [72, 25, 3],
        [72.001, 25, 3],
      ],
    ] as unknown as LayoutDocument[number]["dc_cable_runs_wgs84"];
    const layout = await layoutOffThread(answer(JSON.stringify(odd)));
    expect(layout).toEqual(derivedLayoutOf(structuredClone(odd)));
    expect(layout.geometry.dcCables.features[0]!.geometry).toEqual({
      type: "LineString",
      coordinates: [
        [72, 25, 3],
        [72.001, 25, 3],
      ],
    });
  });

  it.each(failures)("%s fails with the kind, status and message of the in-page check", async (_, body) => {
    setUp();
    const expected = await downloadLayoutResult("https://s3/r", scriptedFetch(new Response(body))).catch(
      (e: unknown) => e,
    );
    const err = await downloadLayout("https://s3/r", scriptedFetch(new Response(body))).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(S3DownloadError);
    expect(err).toEqual(expected);
    expect(err).toMatchObject({ kind: "UNEXPECTED", status: 0, message: (expected as Error).message });
  });

  it("an answer that is not 2xx fails before any parsing", async () => {
    setUp();
    const err = await downloadLayout("https://s3/r", scriptedFetch(new Response("x", { status: 403 }))).catch(
      (e: unknown) => e,
    );
    expect(err).toMatchObject({ kind: "EXPIRED_URL", status: 403, message: "Layout result download failed: HTTP 403" });
    expect(FakeWorker.started).toBe(0);
  });
});

describe("layout worker failures", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeWorker.scriptFails = false;
    FakeWorker.stopsWhileWorking = false;
  });

  it("a worker whose script fails leaves the work to the page", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    FakeWorker.scriptFails = true;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(layoutOffThread(answer("[]"))).resolves.toMatchObject({
      summary: null,
      flags: { hasLayoutResult: false },
    });
    await expect(layoutOffThread(answer("{oops"))).rejects.toMatchObject({ kind: "UNEXPECTED", status: 0 });
    expect(warn).toHaveBeenCalled();
  });

  it("a worker that stops after it was handed the body fails the load with its reason", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    FakeWorker.stopsWhileWorking = true;
    await expect(layoutOffThread(answer(JSON.stringify(doc)))).rejects.toThrow(
      "The layout result could not be read: RangeError: Array buffer allocation failed",
    );
  });

  it("a worker that cannot be made leaves the work to the page", async () => {
    vi.stubGlobal("Worker", function () {
      throw new DOMException("workers are not allowed", "SecurityError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(layoutOffThread(answer(JSON.stringify(doc)))).resolves.toMatchObject({
      flags: { hasLayoutResult: true },
    });
  });
});

// Runs the parse, check and derivation of a layout result in a worker of its own, so that a large
// document (tens of megabytes of JSON) does not hold the UI thread. Where no worker can be started
// or its script fails (tests, a page without workers) the same work runs on the UI thread; a
// failure keeps its kind, status and message either way.
import type { DerivedLayout } from "./derived";
import { LayoutAssembler, layoutFromBody, type LayoutWorkerMessage } from "./layoutFromBody";

function onThisThread(body: ArrayBuffer): Promise<DerivedLayout> {
  return new Promise((done) => done(layoutFromBody(body)));
}

export function layoutOffThread(body: ArrayBuffer): Promise<DerivedLayout> {
  if (typeof Worker === "undefined") return onThisThread(body);
  let worker: Worker;
  try {
    worker = new Worker(new URL("./layout.worker.ts", import.meta.url), { type: "module", name: "layout-result" });
  } catch (err) {
    console.warn("[layout] no worker for the layout result, parsing on the page:", err);
    return onThisThread(body);
  }
  const assembler = new LayoutAssembler();
  // The body is handed over (copying tens of megabytes held the UI thread), and only once the
  // worker has said it runs: until then the page keeps it, to do the work itself if the worker's
  // script does not load.
  let handedOver = false;
  return new Promise<DerivedLayout>((done, fail) => {
    worker.onmessage = ({ data }: MessageEvent<LayoutWorkerMessage | { ready: true }>) => {
      if ("ready" in data) {
        handedOver = true;
        worker.postMessage(body, [body]);
        return;
      }
      const outcome = assembler.take(data);
      if (!outcome) return;
      worker.terminate();
      if ("layout" in outcome) done(outcome.layout);
      else fail(outcome.error);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      if (handedOver) {
        fail(new Error(`The layout result could not be read: ${event.message || "its worker stopped"}`));
        return;
      }
      console.warn("[layout] the layout worker failed, parsing on the page:", event.message);
      onThisThread(body).then(done, fail);
    };
  });
}

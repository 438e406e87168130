// Runs the parse, check and derivation of a layout result in a worker of its own, so that a large
// document (tens of megabytes of JSON) does not hold the UI thread. Where no worker can be started
// or its script fails (tests, a page without workers) the same work runs on the UI thread; a
// failure keeps its kind, status and message either way.
import type { DerivedLayout } from "./derived";
import {
  isArrayBuffer,
  LayoutAssembler,
  layoutFromBody,
  type LayoutWorkerInput,
  type LayoutWorkerMessage,
} from "./layoutFromBody";

async function onThisThread(response: Response): Promise<DerivedLayout> {
  return layoutFromBody(await response.arrayBuffer());
}

/** The piece of a chunk's buffer that the chunk covers, ready to be handed over. */
function bufferOf(chunk: Uint8Array): ArrayBuffer {
  const whole = chunk.byteOffset === 0 && chunk.byteLength === chunk.buffer.byteLength;
  return (whole ? chunk.buffer : chunk.slice().buffer) as ArrayBuffer;
}

/**
 * Reads the answer's body and derives the layout from it. The worker is started at once, while
 * the body still arrives. Once it says it runs, the body's pieces are handed over to it as they
 * arrive (reading the whole body on the page, or copying it, held the UI thread). If its script
 * fails before that, the page reads the body and does the work itself.
 */
export function layoutOffThread(response: Response): Promise<DerivedLayout> {
  if (typeof Worker === "undefined") return onThisThread(response);
  let worker: Worker;
  try {
    worker = new Worker(new URL("./layout.worker.ts", import.meta.url), { type: "module", name: "layout-result" });
  } catch (err) {
    console.warn("[layout] no worker for the layout result, parsing on the page:", err);
    return onThisThread(response);
  }
  const assembler = new LayoutAssembler();
  let streaming = false;
  let reader: ReadableStreamDefaultReader<Uint8Array> | undefined;
  return new Promise<DerivedLayout>((done, fail) => {
    const stop = (err: unknown) => {
      worker.terminate();
      fail(err);
    };
    const stream = async () => {
      streaming = true;
      const send = (input: LayoutWorkerInput) => worker.postMessage(input, isArrayBuffer(input) ? [input] : []);
      reader = response.body?.getReader();
      if (reader) {
        for (let read = await reader.read(); !read.done; read = await reader.read()) send(bufferOf(read.value));
      }
      send({ end: true });
    };
    worker.onmessage = ({ data }: MessageEvent<LayoutWorkerMessage | { ready: true }>) => {
      if ("ready" in data) {
        // A body that fails while arriving fails the load as the HTTP client reported it.
        stream().catch(stop);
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
      if (streaming) {
        reader?.cancel().catch(() => {});
        fail(new Error(`The layout result could not be read: ${event.message || "its worker stopped"}`));
        return;
      }
      console.warn("[layout] the layout worker failed, parsing on the page:", event.message);
      onThisThread(response).then(done, fail);
    };
  });
}

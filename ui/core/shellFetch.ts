// A fetch-compatible function whose requests leave through the shell's HTTP service, so that every
// cloud and object-store request is held to the shell's address allow-list. Outside the shell the
// web view's own fetch is used instead.
import { bytesToBase64, base64ToBytes } from "./base64";
import { http, isInsideShell } from "./bridge";
import { encodeMultipartForm } from "./multipartForm";
import { nextTask } from "./nextTask";

export type FetchLike = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

let sequence = 0;
function nextRequestId(): string {
  sequence += 1;
  return `req-${Date.now().toString(36)}-${sequence}-${Math.random().toString(36).slice(2, 8)}`;
}

// Statuses whose responses cannot carry a body in the Response constructor.
const NULL_BODY_STATUSES = new Set([204, 205, 304]);

async function encodeBody(body: BodyInit | null | undefined, headers: Headers): Promise<Uint8Array | undefined> {
  if (body === null || body === undefined) return undefined;
  if (typeof body === "string") return new TextEncoder().encode(body);
  if (body instanceof Uint8Array) return body;
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  if (body instanceof FormData) {
    // Encoded here: WebKitGTK cannot serialise a form with a file made in the page.
    const form = await encodeMultipartForm(body);
    if (!headers.has("content-type")) headers.set("content-type", form.contentType);
    return form.bytes;
  }
  // Blobs and search parameters: let the platform serialise them, then take the bytes.
  const serialised = new Response(body as BodyInit);
  const type = serialised.headers.get("content-type");
  if (type && !headers.has("content-type")) headers.set("content-type", type);
  return new Uint8Array(await serialised.arrayBuffer());
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

// The shell hands an answer's body over as base64 text. A large one (a layout result or an export
// of tens of megabytes) is decoded a piece at a time as the body is read, one piece per task:
// decoding 20 MB at once held the page for 150 ms.
const PIECE_CHARS = 4 * 349_526; // 1 MiB of bytes; a multiple of 4, so every piece decodes alone

/**
 * The bytes of a base64 body: at once when small, else a stream that decodes piece by piece.
 * `pieceChars` must be a multiple of 4.
 */
export function bodyFromBase64(
  text: string,
  pieceChars = PIECE_CHARS,
  yieldTask: () => Promise<void> = nextTask,
): Uint8Array<ArrayBuffer> | ReadableStream<Uint8Array> {
  if (text.length <= pieceChars) return base64ToBytes(text);
  let at = 0;
  return new ReadableStream<Uint8Array>(
    {
      async pull(controller) {
        if (at > 0) await yieldTask();
        const end = Math.min(text.length, at + pieceChars);
        controller.enqueue(base64ToBytes(text.slice(at, end)));
        at = end;
        if (at === text.length) controller.close();
      },
    },
    // Nothing is decoded before the body is read.
    { highWaterMark: 0 },
  );
}

/** A reason phrase the Response accepts (tab, space and visible characters), else none. */
function reasonPhrase(text: string): string {
  return /^[\t\x20-\x7e\x80-\xff]*$/.test(text) ? text : "";
}

/** Performs one HTTP request through the shell's `http.fetch` service. */
export const shellHttpFetch: FetchLike = async (input, init = {}) => {
  let url: string;
  let method = init.method;
  let headers: Headers;
  let body = init.body;
  if (input instanceof Request) {
    url = input.url;
    method ??= input.method;
    headers = new Headers(init.headers ?? input.headers);
    if (body === undefined && input.body) body = await input.arrayBuffer();
  } else {
    url = String(input);
    headers = new Headers(init.headers);
  }
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw abortReason(signal);

  const bytes = await encodeBody(body, headers);
  const requestId = nextRequestId();
  const request = {
    requestId,
    method: (method ?? "GET").toUpperCase(),
    url,
    headers: [...headers.entries()] as [string, string][],
    ...(bytes ? { bodyBase64: bytesToBase64(bytes) } : {}),
  };

  const pending = http.fetch(request);
  let answer;
  if (signal) {
    let onAbort = () => {};
    const aborted = new Promise<never>((_, reject) => {
      onAbort = () => {
        http.cancel(requestId).catch(() => {});
        reject(abortReason(signal));
      };
      signal.addEventListener("abort", onAbort, { once: true });
    });
    try {
      answer = await Promise.race([pending, aborted]);
    } finally {
      signal.removeEventListener("abort", onAbort);
    }
  } else {
    answer = await pending;
  }

  if (answer.status < 200 || answer.status > 599) throw new TypeError(`unsupported HTTP status ${answer.status}`);
  const responseHeaders = new Headers();
  for (const [name, value] of answer.headers) {
    try {
      responseHeaders.append(name, value);
    } catch {
      // A header the platform refuses to represent is left out.
    }
  }
  const responseBody = NULL_BODY_STATUSES.has(answer.status) ? null : bodyFromBase64(answer.bodyBase64);
  return new Response(responseBody, {
    status: answer.status,
    statusText: reasonPhrase(answer.statusText),
    headers: responseHeaders,
  });
};

/** The transport for plain transfers: the shell's HTTP service when present, else the web view's fetch. */
export function platformFetch(): FetchLike {
  return isInsideShell() ? shellHttpFetch : (input, init) => globalThis.fetch(input, init);
}

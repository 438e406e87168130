// Helpers for the transport tests: a scripted fetch that records every call.
import type { FetchLike } from "../shellFetch";

export interface RecordedCall {
  url: string;
  init: RequestInit;
  headers: Headers;
}

export type Reply = Response | Error | ((call: RecordedCall) => Response | Promise<Response>);

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

export function ok(data: unknown): Response {
  return json({ success: true, data });
}

/** A fetch that answers from a queue; an `Error` in the queue is thrown as a network failure. */
export function scriptedFetch(...replies: Reply[]): FetchLike & { calls: RecordedCall[] } {
  const calls: RecordedCall[] = [];
  const fn = (async (input: string | URL | Request, init: RequestInit = {}) => {
    const call = { url: String(input), init, headers: new Headers(init.headers) };
    calls.push(call);
    const reply = replies.shift();
    if (!reply) throw new Error(`unexpected request to ${call.url}`);
    if (reply instanceof Error) throw reply;
    if (typeof reply === "function") return reply(call);
    return reply;
  }) as FetchLike & { calls: RecordedCall[] };
  fn.calls = calls;
  return fn;
}

// The mechanics of one cloud API request: addressing, bearer token, the per-attempt time-out, the
// single retry after a token refresh on 401, and the error envelopes.
import { cloudAddresses } from "../cloudAddresses";
import type { FetchLike } from "../shellFetch";
import { ApiError, messageOf } from "./errors";

export const DEFAULT_TIMEOUT_MS = 15000;

/**
 * The slowest upload rate an upload's time-out allows for (1 Mbit/s): the answer of an upload comes
 * only once its whole body is sent, so a weather file of 64 MB needs minutes on a slow line.
 */
export const SLOWEST_UPLOAD_BYTES_PER_SECOND = 125_000;

/** The time-out of an upload: the time-out of any request plus the time its body takes at the slowest rate. */
export function uploadTimeoutMs(baseMs: number, bodyBytes: number): number {
  return baseMs + Math.ceil((Math.max(0, bodyBytes) / SLOWEST_UPLOAD_BYTES_PER_SECOND) * 1000);
}

/** The bytes of a form's fields and files (the multipart framing adds a little, which the base covers). */
export function formBytes(form: FormData): number {
  let bytes = 0;
  for (const [, value] of form.entries())
    bytes += typeof value === "string" ? new TextEncoder().encode(value).length : value.size;
  return bytes;
}

export interface TransportOptions {
  baseUrl?: string;
  fetchImpl?: FetchLike;
  timeoutMs?: number;
  onUnauthorized?: (refusedToken: string) => Promise<string>;
  onRequestSucceeded?: (token: string) => void;
}

export interface JsonRequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
  /** Aborts the request (and, in the shell, cancels it in the shell's HTTP pool). */
  signal?: AbortSignal;
}

type Kind = "json" | "multipart";

// The envelope schemas are loaded on the first failure: the schema library is not part of the
// first screen's script.
let envelopes: Promise<typeof import("./envelope")> | null = null;
export function loadEnvelopes() {
  envelopes ??= import("./envelope");
  return envelopes;
}

/** Removes one trailing "/" (only one). */
export function trimBaseUrl(baseUrl: string): string {
  return baseUrl.endsWith("/") ? baseUrl.slice(0, -1) : baseUrl;
}

async function readJsonOrNull(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return null;
  }
}

export class Transport {
  readonly baseUrl: string;
  private readonly fetchImpl: FetchLike;
  private readonly timeoutMs: number;
  private readonly onUnauthorized?: (refusedToken: string) => Promise<string>;
  private readonly onRequestSucceeded?: (token: string) => void;

  constructor(options: TransportOptions = {}) {
    this.baseUrl = trimBaseUrl(options.baseUrl ?? cloudAddresses().apiBaseUrl);
    this.fetchImpl = options.fetchImpl ?? ((input, init) => globalThis.fetch(input, init));
    this.timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
    this.onUnauthorized = options.onUnauthorized;
    this.onRequestSucceeded = options.onRequestSucceeded;
  }

  /** Sends a JSON request; yields the parsed answer, or null for 204. */
  async requestJson(path: string, options: JsonRequestOptions, token: string): Promise<unknown> {
    const response = await this.send("json", path, token, options.signal, (t) => ({
      method: options.method ?? "GET",
      headers: {
        Authorization: `Bearer ${t}`,
        "Content-Type": "application/json",
        Accept: "application/json",
        ...options.headers,
      },
      ...(options.body !== undefined ? { body: options.body } : {}),
    }));
    if (!response.ok) throw await this.failure("json", response);
    if (response.status === 204) return null;
    return response.json();
  }

  /** Sends a multipart form by POST; yields the parsed answer. */
  async upload(path: string, form: FormData, token: string, headers: Record<string, string> = {}): Promise<unknown> {
    const timeoutMs = uploadTimeoutMs(this.timeoutMs, formBytes(form));
    const response = await this.send(
      "multipart",
      path,
      token,
      undefined,
      (t) => ({
        method: "POST",
        headers: { Authorization: `Bearer ${t}`, Accept: "application/json", ...headers },
        body: form,
      }),
      timeoutMs,
    );
    if (!response.ok) throw await this.failure("multipart", response);
    return response.json();
  }

  private async send(
    kind: Kind,
    path: string,
    token: string,
    signal: AbortSignal | undefined,
    init: (token: string) => RequestInit,
    timeoutMs = this.timeoutMs,
  ): Promise<Response> {
    const first = await this.attempt(kind, path, init(token), signal, timeoutMs);
    if (first.status !== 401 || !this.onUnauthorized) return first;
    let renewed: string;
    try {
      renewed = await this.onUnauthorized(token);
    } catch {
      return first;
    }
    const second = await this.attempt(kind, path, init(renewed), signal, timeoutMs);
    if (second.ok) this.onRequestSucceeded?.(renewed);
    return second;
  }

  // One attempt with its own timer. The timer covers the time until the status and headers arrive;
  // the race makes the time-out hold even for a transport that ignores the abort signal.
  // A caller's abort aborts the attempt's own controller, which the transport passes on (the shell's
  // fetch cancels the request in its pool).
  private async attempt(
    kind: Kind,
    path: string,
    init: RequestInit,
    signal?: AbortSignal,
    timeoutMs = this.timeoutMs,
  ): Promise<Response> {
    const controller = new AbortController();
    const cancelled = () => new ApiError(`Request to ${path} was cancelled`, 0);
    if (signal?.aborted) throw cancelled();
    let onAbort = () => {};
    const aborted = new Promise<never>((_, reject) => {
      onAbort = () => {
        controller.abort(signal?.reason);
        reject(cancelled());
      };
    });
    signal?.addEventListener("abort", onAbort, { once: true });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const verb = kind === "json" ? "Request" : "Upload";
        reject(new ApiError(`${verb} to ${path} timed out after ${timeoutMs}ms`, 0));
        controller.abort();
      }, timeoutMs);
    });
    try {
      return await Promise.race([
        this.fetchImpl(this.baseUrl + path, { ...init, signal: controller.signal }),
        timedOut,
        aborted,
      ]);
    } catch (err) {
      if (err instanceof ApiError) throw err;
      throw new ApiError(messageOf(err), 0);
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
    }
  }

  private async failure(kind: Kind, response: Response): Promise<ApiError> {
    const body = await readJsonOrNull(response);
    const { strictErrorEnvelope, lenientErrorEnvelope } = await loadEnvelopes();
    const strict = strictErrorEnvelope.safeParse(body);
    if (strict.success) {
      return new ApiError(strict.data.error.message, response.status, body, strict.data.error.code);
    }
    if (kind === "json") {
      const lenient = lenientErrorEnvelope.safeParse(body);
      if (lenient.success) return new ApiError(lenient.data.error.message, response.status, body);
    }
    return new ApiError(`HTTP ${response.status}`, response.status, body);
  }
}

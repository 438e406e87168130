// The running program's version and platform, asked of the shell once per page and sent to the
// cloud with every API request. A failed load stays failed: the headers are simply left out.
import { commands, type ClientInfo } from "./bridge";
import type { FetchLike } from "./shellFetch";

type CacheState = { kind: "idle" } | { kind: "loaded"; info: ClientInfo | null };

let state: CacheState = { kind: "idle" };
let inFlight: Promise<ClientInfo | null> | null = null;

/** Starts the one `get_client_info` call, or joins the call in flight, or answers from the cache. */
export function loadClientInfo(): Promise<ClientInfo | null> {
  if (state.kind === "loaded") return Promise.resolve(state.info);
  if (inFlight) return inFlight;
  inFlight = commands.getClientInfo().then(
    (info) => {
      state = { kind: "loaded", info };
      inFlight = null;
      return info;
    },
    (err: unknown) => {
      console.warn("[telemetry] get_client_info failed:", err);
      state = { kind: "loaded", info: null };
      inFlight = null;
      return null;
    },
  );
  return inFlight;
}

/** The cached record, or null while loading or after a failure. */
export function readClientInfo(): ClientInfo | null {
  return state.kind === "loaded" ? state.info : null;
}

/** Test hook: forget the cached record. */
export function resetClientInfoForTests(): void {
  state = { kind: "idle" };
  inFlight = null;
}

export const CLIENT_VERSION_HEADER = "X-Tx-Client-Version";
export const CLIENT_PLATFORM_HEADER = "X-Tx-Client-Platform";

/** Wraps a fetch function so that API requests carry the client headers, unless the caller set them. */
export function withClientHeaders(base: FetchLike, read: () => ClientInfo | null = readClientInfo): FetchLike {
  return (input, init = {}) => {
    const info = read();
    if (!info) return base(input, init);
    const headers = new Headers(init.headers ?? (input instanceof Request ? input.headers : undefined));
    if (!headers.has(CLIENT_VERSION_HEADER)) headers.set(CLIENT_VERSION_HEADER, info.version);
    if (!headers.has(CLIENT_PLATFORM_HEADER)) headers.set(CLIENT_PLATFORM_HEADER, info.platform);
    return base(input, { ...init, headers });
  };
}

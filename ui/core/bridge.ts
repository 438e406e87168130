// The one module that talks to the shell. Everything the page needs from the desktop program —
// its commands, its events and its platform services — goes through `window.__TESSARAY__`,
// which the shell injects before any page script runs. See src/platform/BRIDGE.md.
import { base64ToBytes, bytesToBase64 } from "./base64";

export interface TessarayBridge {
  label: string;
  /** Settings the shell gives at run time (the cloud's addresses); older shells give none. */
  settings?: Partial<Record<string, unknown>>;
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __TESSARAY__?: TessarayBridge;
  }
}

/** Raised for every rejected shell call; the message is the shell's own text. */
export class ShellError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ShellError";
  }
}

export const NOT_IN_SHELL = "not running inside the Tessaray shell";

export function getBridge(): TessarayBridge | undefined {
  return typeof window !== "undefined" ? window.__TESSARAY__ : undefined;
}

/** "Am I inside the shell?" — the presence of the bridge, nothing else. */
export function isInsideShell(): boolean {
  return typeof getBridge() !== "undefined";
}

/** Calls a shell command or service; a rejection always becomes a `ShellError` with the shell's text. */
export async function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  const bridge = getBridge();
  if (!bridge) throw new ShellError(NOT_IN_SHELL);
  try {
    return (await bridge.invoke(cmd, args)) as T;
  } catch (err) {
    if (err instanceof Error) throw new ShellError(err.message);
    throw new ShellError(typeof err === "string" ? err : String(err));
  }
}

/** Subscribes to a shell event; outside the shell nothing is ever emitted. */
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  const bridge = getBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, handler);
}

// ---- Program commands -------------------------------------------------------------------------

export interface ClientInfo {
  version: string;
  platform: string;
}

export interface StoredCredentials {
  accessToken: string | null;
  refreshToken: string | null;
  accessTokenExpiresAt: string | null;
}

export interface TokenSet {
  accessToken: string;
  refreshToken: string;
  accessTokenExpiresAt: string;
}

type WireCredentials = {
  access_token?: string | null;
  refresh_token?: string | null;
  access_token_expires_at?: string | null;
};

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function credentialsFromWire(raw: unknown): StoredCredentials {
  const w = (raw ?? {}) as WireCredentials;
  return {
    accessToken: text(w.access_token),
    refreshToken: text(w.refresh_token),
    accessTokenExpiresAt: text(w.access_token_expires_at),
  };
}

function tokensFromWire(raw: unknown): TokenSet {
  const c = credentialsFromWire(raw);
  return {
    accessToken: c.accessToken ?? "",
    refreshToken: c.refreshToken ?? "",
    accessTokenExpiresAt: c.accessTokenExpiresAt ?? "",
  };
}

export const commands = {
  async getClientInfo(): Promise<ClientInfo> {
    const raw = (await invoke<Partial<ClientInfo> | null>("get_client_info")) ?? {};
    return { version: String(raw.version ?? ""), platform: String(raw.platform ?? "") };
  },
  async getCredentials(): Promise<StoredCredentials> {
    return credentialsFromWire(await invoke("get_credentials"));
  },
  async saveOAuthTokens(tokens: TokenSet): Promise<void> {
    await invoke("save_oauth_tokens", { ...tokens });
  },
  async clearCredentials(): Promise<void> {
    await invoke("clear_credentials");
  },
  async startSigninFlow(): Promise<TokenSet> {
    return tokensFromWire(await invoke("start_signin_flow"));
  },
  async refreshAccessToken(): Promise<TokenSet> {
    return tokensFromWire(await invoke("refresh_access_token"));
  },
};

// ---- Platform services ------------------------------------------------------------------------

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface FileStat {
  size: number;
  isFile: boolean;
  isDir: boolean;
  modifiedMs: number;
}

export const dialogs = {
  open(options: { multiple?: boolean; directory?: boolean; title?: string; filters?: DialogFilter[] } = {}) {
    return invoke<string | string[] | null>("dialog.open", options);
  },
  save(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}) {
    return invoke<string | null>("dialog.save", options);
  },
  async message(message: string, options: { title?: string; kind?: "info" | "warning" | "error" } = {}) {
    await invoke("dialog.message", { message, ...options });
  },
};

export const files = {
  async readFile(path: string): Promise<Uint8Array<ArrayBuffer>> {
    return base64ToBytes(await invoke<string>("fs.read_file", { path }));
  },
  async stat(path: string): Promise<FileStat> {
    const raw = await invoke<{ size: number; is_file: boolean; is_dir: boolean; modified_ms: number }>("fs.stat", {
      path,
    });
    return { size: raw.size, isFile: raw.is_file, isDir: raw.is_dir, modifiedMs: raw.modified_ms };
  },
  async writeFile(path: string, bytes: Uint8Array): Promise<void> {
    await invoke("fs.write_file", { path, dataBase64: bytesToBase64(bytes) });
  },
};

export interface HttpRequest {
  requestId: string;
  method: string;
  url: string;
  headers: [string, string][];
  bodyBase64?: string;
}

export interface HttpResponse {
  status: number;
  /** The reason phrase of the status line ("Not Found"); empty when the answer had none. */
  statusText: string;
  headers: [string, string][];
  bodyBase64: string;
}

export const http = {
  async fetch(request: HttpRequest): Promise<HttpResponse> {
    const raw = await invoke<{
      status: number;
      status_text?: string;
      headers?: [string, string][];
      body_base64?: string;
    }>("http.fetch", request);
    return {
      status: raw.status,
      statusText: typeof raw.status_text === "string" ? raw.status_text : "",
      headers: raw.headers ?? [],
      bodyBase64: raw.body_base64 ?? "",
    };
  },
  async cancel(requestId: string): Promise<void> {
    await invoke("http.cancel", { requestId });
  },
};

export const opener = {
  async openUrl(url: string): Promise<void> {
    await invoke("opener.open_url", { url });
  },
  async openPath(path: string): Promise<void> {
    await invoke("opener.open_path", { path });
  },
  async reveal(path: string): Promise<void> {
    await invoke("opener.reveal", { path });
  },
};

export const processes = {
  /** Never resolves inside the shell: the program restarts. */
  async restart(): Promise<void> {
    await invoke("process.restart");
  },
};

// ---- Updater ----------------------------------------------------------------------------------

/** A newer version the shell's updater offers; `rid` is the shell's handle for download and install. */
export interface OfferedUpdate {
  rid: number | string;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

/** What the shell emits on a download's event channel, in this order. */
export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

type WireUpdate = {
  rid?: number | string;
  version?: unknown;
  current_version?: unknown;
  date?: unknown;
  body?: unknown;
};

function count(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** Reads one payload of a download channel; anything else is null and is ignored. */
export function downloadEventFromWire(raw: unknown): DownloadEvent | null {
  if (typeof raw !== "object" || raw === null) return null;
  const { event, data } = raw as { event?: unknown; data?: Record<string, unknown> | null };
  if (event === "Started") return { event, contentLength: count(data?.content_length) };
  if (event === "Progress") return { event, chunkLength: count(data?.chunk_length) ?? 0 };
  if (event === "Finished") return { event };
  return null;
}

let downloadChannels = 0;

export const updater = {
  /** The offered update, or null when nothing newer is published. */
  async check(): Promise<OfferedUpdate | null> {
    const raw = await invoke<WireUpdate | null>("updater.check");
    if (raw === null || raw === undefined) return null;
    return {
      rid: raw.rid ?? "",
      version: String(raw.version ?? ""),
      currentVersion: String(raw.current_version ?? ""),
      date: text(raw.date),
      body: text(raw.body),
    };
  },
  /**
   * Downloads and verifies the update's package; `onEvent` sees the channel's events until the
   * call settles. Resolves with the shell's handle of the package.
   */
  async download(rid: number | string, onEvent: (event: DownloadEvent) => void): Promise<number | string> {
    downloadChannels += 1;
    const channel = `updater:progress:${downloadChannels}`;
    const unlisten = listen(channel, (payload) => {
      const event = downloadEventFromWire(payload);
      if (event) onEvent(event);
    });
    try {
      const raw = await invoke<{ package_rid?: number | string } | null>("updater.download", { rid, event: channel });
      return raw?.package_rid ?? "";
    } finally {
      unlisten();
    }
  },
  async install(rid: number | string, packageRid: number | string): Promise<void> {
    await invoke("updater.install", { rid, packageRid });
  },
};

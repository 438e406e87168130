// Module-wide token and expiry listeners, and the single-flight token refresh that the API client
// calls after a 401. Any number of requests refused at the same time share one refresh.
import { commands } from "../bridge";

type TokenListener = (token: string) => void;
type ExpiryListener = () => void;

// Sets keep insertion order and hold each callback once.
const tokenListeners = new Set<TokenListener>();
const expiryListeners = new Set<ExpiryListener>();

export function subscribeToken(listener: TokenListener): () => void {
  tokenListeners.add(listener);
  return () => tokenListeners.delete(listener);
}

export function subscribeExpiry(listener: ExpiryListener): () => void {
  expiryListeners.add(listener);
  return () => expiryListeners.delete(listener);
}

export function emitToken(token: string): void {
  for (const listener of [...tokenListeners]) listener(token);
}

export function emitExpiry(): void {
  for (const listener of [...expiryListeners]) listener();
}

let refreshInFlight: Promise<string> | null = null;

/** The API client's `onUnauthorized`: joins the refresh in flight or starts one. */
export function refreshAccessTokenOnce(_refusedToken?: string): Promise<string> {
  if (refreshInFlight) return refreshInFlight;
  const flight = (async () => {
    try {
      const tokens = await commands.refreshAccessToken();
      if (!tokens.accessToken) throw new Error("refresh access token: no access token in the answer");
      return tokens.accessToken;
    } catch (err) {
      emitExpiry();
      throw err;
    } finally {
      refreshInFlight = null;
    }
  })();
  refreshInFlight = flight;
  return flight;
}

/** The API client's `onRequestSucceeded`: a retried request succeeded with this token. */
export function announceToken(token: string): void {
  emitToken(token);
}

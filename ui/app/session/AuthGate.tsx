// The session: reads the stored credentials once, decides between splash, sign-in and workspace,
// and owns the access token in use, sign-in, sign-out and session expiry.
import { useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { commands } from "../../core/bridge";
import { messageOf } from "../../core/api/errors";
import { removeKeysWithPrefix } from "../../core/storage/persistedValue";
import { ProjectTabsStore } from "../../workspace/projectTabsStore";
import { endSession } from "../../core/session/sessionMark";
import { subscribeExpiry, subscribeToken } from "../../core/session/tokenEvents";

export const MIN_SPLASH_MS = 1200;
export const SESSION_EXPIRED_TEXT = "Your session has expired. Please sign in again.";

export type AuthViewState =
  | { kind: "boot" }
  | { kind: "authed"; accessToken: string }
  | { kind: "unauthed"; submitting: boolean; signinError: string | null };

interface AuthGateValue {
  state: AuthViewState;
  signIn: () => Promise<void>;
  signOut: () => Promise<void>;
}

const AuthGateContext = createContext<AuthGateValue | null>(null);

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function AuthGateProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [bootKeyLoaded, setBootKeyLoaded] = useState(false);
  const [accessToken, setAccessToken] = useState<string | null>(null);
  const [signinInFlight, setSigninInFlight] = useState(false);
  const [signinError, setSigninError] = useState<string | null>(null);
  const mounted = useRef(true);
  const signingIn = useRef(false);

  // The stored credentials, read once; the splash stays at least MIN_SPLASH_MS.
  useEffect(() => {
    mounted.current = true;
    const started = Date.now();
    void (async () => {
      try {
        const credentials = await commands.getCredentials();
        if (!mounted.current) return;
        if (credentials.accessToken) setAccessToken(credentials.accessToken);
      } catch (err) {
        console.warn("credentials read failed:", err);
      }
      const remaining = MIN_SPLASH_MS - (Date.now() - started);
      if (remaining > 0) await sleep(remaining);
      if (mounted.current) setBootKeyLoaded(true);
    })();
    return () => {
      mounted.current = false;
    };
  }, []);

  const endSessionState = useCallback(() => {
    endSession();
    ProjectTabsStore.getState().reset();
    queryClient.clear();
  }, [queryClient]);

  // A retried request succeeded with a renewed token: it becomes the token in use. A request that
  // finishes after sign-out or expiry must not sign the user back in, so nothing changes then.
  useEffect(() => subscribeToken((token) => setAccessToken((current) => (current ? token : current))), []);

  // The refresh failed: the session is over. After a sign-out there is no session left to end,
  // so a refresh that fails then (the shell refuses to store its tokens) shows nothing.
  const tokenInUse = useRef<string | null>(null);
  tokenInUse.current = accessToken;
  useEffect(
    () =>
      subscribeExpiry(() => {
        if (!tokenInUse.current) return;
        tokenInUse.current = null;
        commands.clearCredentials().catch(() => {});
        setAccessToken(null);
        setSigninError(SESSION_EXPIRED_TEXT);
        endSessionState();
      }),
    [endSessionState],
  );

  const signIn = useCallback(async () => {
    if (signingIn.current) return;
    signingIn.current = true;
    setSigninInFlight(true);
    setSigninError(null);
    try {
      const tokens = await commands.startSigninFlow();
      if (!tokens.accessToken) throw new Error("sign-in: no access token in the answer");
      if (mounted.current) setAccessToken(tokens.accessToken);
    } catch (err) {
      if (mounted.current) setSigninError(messageOf(err));
    } finally {
      signingIn.current = false;
      if (mounted.current) setSigninInFlight(false);
    }
  }, []);

  const signOut = useCallback(async () => {
    try {
      await commands.clearCredentials();
    } catch {
      // The session in memory ends anyway.
    }
    removeKeysWithPrefix("tessaray.project.");
    setAccessToken(null);
    setSigninError(null);
    endSessionState();
  }, [endSessionState]);

  const state = useMemo<AuthViewState>(() => {
    if (!bootKeyLoaded) return { kind: "boot" };
    if (accessToken) return { kind: "authed", accessToken };
    return { kind: "unauthed", submitting: signinInFlight, signinError };
  }, [bootKeyLoaded, accessToken, signinInFlight, signinError]);

  const value = useMemo(() => ({ state, signIn, signOut }), [state, signIn, signOut]);
  return <AuthGateContext.Provider value={value}>{children}</AuthGateContext.Provider>;
}

export function useAuthGate(): AuthGateValue {
  const value = useContext(AuthGateContext);
  if (!value) throw new Error("useAuthGate must be called inside <AuthGateProvider>");
  return value;
}

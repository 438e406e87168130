// Shows the window by the session's state: splash, sign-in, or the signed-in workspace.
import { lazy, Suspense } from "react";
import type { ApiClient } from "../../core/api/client";
import { AppFrame } from "../../chrome/frame/AppFrame";
import { Splash } from "../../chrome/frame/Splash";
import { ReducedTopBar } from "../../chrome/frame/ReducedTopBar";
import { useAuthGate } from "./AuthGate";
import { SignInScreen } from "./SignInScreen";
import { UserContextProvider } from "../../core/session/UserContext";

// The signed-in window is loaded on first use, so the first screen's script stays small.
const Workspace = lazy(() => import("../../workspace/Workspace"));

export function Gate({ client }: { client: ApiClient }) {
  const { state, signIn, signOut } = useAuthGate();
  if (state.kind === "authed") {
    return (
      <UserContextProvider accessToken={state.accessToken} client={client} onSignOut={signOut}>
        <Suspense fallback={<AppFrame topBar={<ReducedTopBar />}>{null}</AppFrame>}>
          <Workspace />
        </Suspense>
      </UserContextProvider>
    );
  }
  return (
    <AppFrame topBar={<ReducedTopBar />}>
      {state.kind === "boot" ? (
        <Splash status="Loading…" />
      ) : (
        <SignInScreen submitting={state.submitting} signinError={state.signinError} onSignIn={() => void signIn()} />
      )}
    </AppFrame>
  );
}

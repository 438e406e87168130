import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { ApiClient } from "../api/client";
import { userFromAccessToken, type SessionUser } from "./jwtUser";

export interface UserContextValue {
  accessToken: string;
  client: ApiClient;
  user: SessionUser;
  onSignOut: () => Promise<void>;
}

const UserContext = createContext<UserContextValue | null>(null);

export function UserContextProvider({
  accessToken,
  client,
  onSignOut,
  children,
}: {
  accessToken: string;
  client: ApiClient;
  onSignOut: () => Promise<void>;
  children: ReactNode;
}) {
  const user = useMemo(() => userFromAccessToken(accessToken), [accessToken]);
  const value = useMemo(() => ({ accessToken, client, user, onSignOut }), [accessToken, client, user, onSignOut]);
  return <UserContext.Provider value={value}>{children}</UserContext.Provider>;
}

export function useUserContext(): UserContextValue {
  const value = useContext(UserContext);
  if (!value) throw new Error("useUserContext must be called inside <UserContextProvider>");
  return value;
}

// The number of unread support replies, polled while a view (the home navigation) uses it.
import { useQuery } from "@tanstack/react-query";
import { supportUnreadCountQuery } from "../core/cache/queries";
import { useUserContext } from "../core/session/UserContext";

export function useUnreadSupportCount(): number {
  const { client, accessToken } = useUserContext();
  return useQuery(supportUnreadCountQuery(client, accessToken)).data ?? 0;
}

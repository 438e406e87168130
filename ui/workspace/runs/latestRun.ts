// The run's detail fetched afresh (never from the cache), for the signed addresses it holds: the
// cache is updated with it, so every view then uses the new addresses too.
import type { QueryClient } from "@tanstack/react-query";
import type { ApiClient } from "../../core/api/client";
import { runQuery } from "../../core/cache/queries";
import type { RunDetail } from "../../core/schemas/projects";
import { workspaceContext } from "../context";

export function fetchLatestRun(
  queryClient: QueryClient,
  client: ApiClient,
  token: string,
  projectId: string,
  runId: string,
): Promise<RunDetail> {
  return queryClient.fetchQuery({ ...runQuery(client, token, projectId, runId), staleTime: 0 });
}

/** The same, through the signed-in workspace's client; null outside it. */
export async function latestRun(projectId: string, runId: string): Promise<RunDetail | null> {
  const context = workspaceContext();
  if (!context) return null;
  return fetchLatestRun(context.queryClient, context.client, context.token, projectId, runId);
}

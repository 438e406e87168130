// The cached reads, as query options that views hand to `useQuery`.
import { queryOptions, type QueryKey } from "@tanstack/react-query";
import type { ApiClient } from "../api/client";
import type { RunDetail } from "../schemas/projects";
import { disabledKeys, queryKeys } from "./keys";
import { jitteredPerAnswer, RESULT_RETRY_LIMIT, RUN_RETRY_LIMIT, runPollInterval, runStaleTime, times } from "./policy";
import { queryRetry } from "./retry";
import { withRenewedAddress } from "../api/renewedAddress";

type Token = string | null | undefined;
const never = (): never => {
  throw new Error("this read is disabled");
};

export function projectsQuery(client: ApiClient, token: Token) {
  return queryOptions({
    queryKey: queryKeys.projects(token ?? ""),
    queryFn: ({ signal }) => client.listProjectsV2(token!, signal),
    enabled: !!token,
    staleTime: times.projects,
  });
}

export function projectQuery(client: ApiClient, token: Token, projectId: string | null | undefined) {
  const enabled = !!token && !!projectId;
  return queryOptions({
    queryKey: (enabled ? queryKeys.project(token!, projectId!) : disabledKeys.project) as QueryKey,
    queryFn: enabled ? ({ signal }) => client.getProjectV2(token!, projectId!, signal) : never,
    enabled,
    staleTime: times.project,
  });
}

export function runQuery(
  client: ApiClient,
  token: Token,
  projectId: string | null | undefined,
  runId: string | null | undefined,
  random: () => number = Math.random,
) {
  const enabled = !!token && !!runId && !!projectId;
  return queryOptions<RunDetail>({
    queryKey: (enabled ? queryKeys.run(projectId!, runId!) : disabledKeys.run) as QueryKey,
    queryFn: enabled ? ({ signal }) => client.getRunV2(token!, projectId!, runId!, signal) : never,
    enabled,
    staleTime: (query) => runStaleTime(query.state.data),
    refetchInterval: (query) => runPollInterval(query.state.data, query.state.status === "error", random, query),
    refetchIntervalInBackground: false,
    // One poll without an answer (a dropped connection, the time-out) must not end the polling of
    // a run that is still going: it is retried with the same back-off as a 5xx.
    ...queryRetry(RUN_RETRY_LIMIT, true),
  });
}

function resultDocumentQuery<T>(
  which: "layoutResult" | "energyResult",
  runId: string | null | undefined,
  url: string | null | undefined,
  load: (url: string) => Promise<T>,
  renew: () => Promise<string | null | undefined>,
) {
  const enabled = !!runId && !!url;
  return queryOptions<T>({
    queryKey: (enabled ? queryKeys[which](runId!) : disabledKeys[which]) as QueryKey,
    // The address in hand may have been signed long ago (a document is fetched again after 30
    // minutes, from a run detail that may be older still): a refused one is replaced by the
    // address of the latest run detail.
    queryFn: enabled ? () => withRenewedAddress(url!, renew, load) : never,
    enabled,
    staleTime: times.resultFresh,
    gcTime: times.resultKept,
    // A document downloaded again replaces the one held. Comparing the two deeply to keep the old
    // one would read every feature of a large layout (held packed, see collectionFromPacked) on
    // the UI thread.
    structuralSharing: false,
    ...queryRetry(RESULT_RETRY_LIMIT),
  });
}

type Renew = () => Promise<string | null | undefined>;
const noRenewal: Renew = async () => null;

/**
 * The layout result document of a run, keyed by run: a newer signed address does not download again
 * while fresh. `renew` gives the address of the run fetched afresh, used once when the store refuses.
 */
export function layoutResultQuery<T>(
  runId: string | null | undefined,
  url: string | null | undefined,
  load: (url: string) => Promise<T>,
  renew: Renew = noRenewal,
) {
  return resultDocumentQuery("layoutResult", runId, url, load, renew);
}

export function energyResultQuery<T>(
  runId: string | null | undefined,
  url: string | null | undefined,
  load: (url: string) => Promise<T>,
  renew: Renew = noRenewal,
) {
  return resultDocumentQuery("energyResult", runId, url, load, renew);
}

export function moduleFilesQuery(client: ApiClient, token: Token) {
  return queryOptions({
    queryKey: queryKeys.hardwareModules(token ?? ""),
    queryFn: ({ signal }) => client.listModuleFiles(token!, signal),
    enabled: !!token,
    staleTime: times.hardware,
  });
}

export function inverterFilesQuery(client: ApiClient, token: Token) {
  return queryOptions({
    queryKey: queryKeys.hardwareInverters(token ?? ""),
    queryFn: ({ signal }) => client.listInverterFiles(token!, signal),
    enabled: !!token,
    staleTime: times.hardware,
  });
}

export function supportTicketsQuery(client: ApiClient, token: Token, random: () => number = Math.random) {
  return queryOptions({
    queryKey: queryKeys.supportTickets(token ?? ""),
    queryFn: () => client.listSupportTickets(token!),
    enabled: !!token,
    staleTime: times.supportFresh,
    refetchInterval: (query) => jitteredPerAnswer(query, times.supportPoll, random),
    refetchOnWindowFocus: true,
  });
}

export function supportTicketQuery(
  client: ApiClient,
  token: Token,
  ticketId: string | null | undefined,
  random: () => number = Math.random,
) {
  const enabled = !!token && !!ticketId;
  return queryOptions({
    queryKey: queryKeys.supportTicket(token ?? "", ticketId ?? ""),
    queryFn: () => client.getSupportTicket(token!, ticketId!),
    enabled,
    staleTime: times.supportFresh,
    refetchInterval: (query) => jitteredPerAnswer(query, times.supportPoll, random),
    refetchOnWindowFocus: true,
  });
}

export function supportUnreadCountQuery(client: ApiClient, token: Token, random: () => number = Math.random) {
  return queryOptions({
    queryKey: queryKeys.supportUnreadCount(token ?? ""),
    queryFn: () => client.getSupportUnreadCount(token!),
    enabled: !!token,
    staleTime: times.unreadFresh,
    refetchInterval: (query) => jitteredPerAnswer(query, times.unreadPoll, random),
    refetchOnWindowFocus: true,
  });
}

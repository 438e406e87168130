// The layout result of the selected run, through the cache: fetched only for a DONE run with an
// address; the cache holds the layout derived from it, so each document is derived once.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { layoutResultQuery } from "../../core/cache/queries";
import type { RunDetail } from "../../core/schemas/projects";
import { useUserContext } from "../../core/session/UserContext";
import { fetchLatestRun } from "../runs/latestRun";
import type { DerivedLayout } from "./derived";
import { downloadLayout } from "./download";

export interface LayoutResultState {
  /** The derived layout, or null while there is no document. */
  layout: DerivedLayout | null;
  /** The download is running (first attempt or a retry). */
  loading: boolean;
  /** The final failure of the download or check, once no attempt is running. */
  error: Error | null;
  /** Downloads again with the run's current address. */
  retry: () => void;
}

export function useLayoutResult(run: RunDetail | null | undefined): LayoutResultState {
  const url = run && run.status === "DONE" ? run.layoutResultBlobUrl : null;
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const renew = async () =>
    run ? (await fetchLatestRun(queryClient, client, accessToken, run.projectId, run.id)).layoutResultBlobUrl : null;
  const query = useQuery(layoutResultQuery<DerivedLayout>(url ? run!.id : null, url, (u) => downloadLayout(u), renew));
  const layout = url && query.data ? query.data : null;
  return {
    layout,
    loading: !!url && query.isFetching,
    error: url && !query.isFetching && query.error ? query.error : null,
    retry: () => void query.refetch(),
  };
}

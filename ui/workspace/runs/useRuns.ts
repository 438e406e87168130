// Reading a project's runs and its selected run from the cache. One follower per window polls the
// selected run (see RunFollower); every other view only reads what it fetched.
import { useQuery } from "@tanstack/react-query";
import { projectQuery, runQuery } from "../../core/cache/queries";
import type { ProjectDetail, RunDetail, RunSummary } from "../../core/schemas/projects";
import { isActiveRunState } from "../../core/schemas/runStates";
import { useUserContext } from "../../core/session/UserContext";
import { useSelectedRunId } from "./selectedRun";
import { useGenerationStore } from "./generate";

/**
 * The project's cached detail. Opening a project is what first fetches it; once it is there this
 * read also fetches it again whenever a change marks it stale.
 */
export function useProjectDetail(projectId: string | null): ProjectDetail | undefined {
  const { client, accessToken } = useUserContext();
  const options = projectQuery(client, accessToken, projectId);
  const cached = useQuery({ ...options, enabled: false }).data as ProjectDetail | undefined;
  return useQuery({ ...options, enabled: options.enabled && !!cached }).data as ProjectDetail | undefined;
}

export interface SelectedRun {
  runId: string | null;
  /** The run's record in the project's run list. */
  summary: RunSummary | null;
  /** The run's detail once fetched. */
  detail: RunDetail | undefined;
  /** The detail, or the list record until the detail arrives. */
  status: string | null;
  /**
   * The failure that stopped following the run (its read failed after its retries), or null. The
   * last known state stays on screen, but the run no longer counts as in progress.
   */
  lost: Error | null;
  /** Asks the cloud for the run again (polling resumes while it is active). */
  checkAgain: () => void;
}

/** The selected run is "QUEUED" or "RUNNING" and still followed. */
export function runInProgress(selected: Pick<SelectedRun, "status" | "lost">): boolean {
  return selected.status !== null && isActiveRunState(selected.status) && selected.lost === null;
}

/** The project's selected run, read from the cache (`follow` makes this the one polling reader). */
export function useSelectedRun(projectId: string | null, follow = false): SelectedRun {
  const { client, accessToken } = useUserContext();
  const detailOfProject = useProjectDetail(projectId);
  const runs = detailOfProject?.runs;
  const runId = useSelectedRunId(projectId, runs);
  const options = runQuery(client, accessToken, projectId, runId);
  const read = useQuery(follow ? options : { ...options, enabled: false });
  const detail = read.data;
  const summary = runs?.find((r) => r.id === runId) ?? null;
  const current = detail && detail.id === runId ? detail : undefined;
  const lost = runId !== null && read.status === "error" && read.fetchStatus === "idle" ? read.error : null;
  const refetch = read.refetch;
  return {
    runId,
    summary,
    detail: current,
    status: current?.status ?? summary?.status ?? null,
    lost,
    checkAgain: () => void refetch(),
  };
}

/**
 * A creation request is pending, or the selected run is "QUEUED" or "RUNNING" and still followed: a
 * run whose polling stopped on a failure does not hold Generate.
 */
export function useGenerating(projectId: string | null): boolean {
  const pending = useGenerationStore((s) => (projectId ? !!s.pending[projectId] : false));
  const selected = useSelectedRun(projectId);
  return pending || runInProgress(selected);
}

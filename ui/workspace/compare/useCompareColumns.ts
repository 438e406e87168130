// The columns of the Compare runs view: one per finished run, from the run's detail, layout result
// and energy result read through the same cache entries as the selected run's views (so a run
// already shown is not downloaded again), plus one per finished variant of a sweep. Runs not yet
// read are fetched a few at a time, in column order.
import { useQueries, useQueryClient, type QueryKey, type QueryState } from "@tanstack/react-query";
import { energyResultQuery, layoutResultQuery, runQuery } from "../../core/cache/queries";
import type { RunDetail, RunSummary, RunVariant } from "../../core/schemas/projects";
import { useUserContext } from "../../core/session/UserContext";
import { downloadEnergyResult, type EnergyResult } from "../energy/download";
import type { DerivedLayout } from "../result/derived";
import { downloadLayout } from "../result/download";
import { fetchLatestRun } from "../runs/latestRun";
import { displayStatus, runNumbers } from "../runs/runText";
import { runFigures, variantHeading, type RunFigures } from "./compareFigures";

/** How many runs are read at the same time. */
export const RUNS_READ_AT_ONCE = 3;

export type ColumnState = "loading" | "ready" | "error";

export interface CompareColumn {
  /** Unique among the columns: the run id, with the variant's index for a variant. */
  key: string;
  runId: string;
  /** "Run #2", or a variant's varied values. */
  heading: string;
  /** Under a variant's heading: the sweep run it belongs to. */
  subheading: string | null;
  state: ColumnState;
  figures: RunFigures | null;
  /** Why the figures could not be read (state "error"). */
  error: string | null;
  /** Reads again what failed. */
  retry: () => void;
}

export interface CompareColumns {
  columns: CompareColumn[];
  /** Finished runs whose figures are still being read. */
  loading: number;
}

/** Runs the view reads: finished ones, and cancelled ones (a cancelled sweep keeps its variants). */
export function comparableRuns(runs: readonly RunSummary[]): RunSummary[] {
  const numbers = runNumbers(runs);
  return runs
    .filter((r) => ["DONE", "CANCELLED"].includes(displayStatus(r.status)))
    .sort((a, b) => (numbers.get(a.id) ?? 0) - (numbers.get(b.id) ?? 0));
}

const settled = (state: QueryState | undefined) =>
  !!state && (state.status === "success" || (state.status === "error" && state.fetchStatus === "idle"));

const doneUrl = (detail: RunDetail | undefined, url: "layoutResultBlobUrl" | "energyResultBlobUrl") =>
  detail && displayStatus(detail.status) === "DONE" ? detail[url] : null;

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));

export function useCompareColumns(projectId: string, allRuns: readonly RunSummary[]): CompareColumns {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const runs = comparableRuns(allRuns);
  const numbers = runNumbers(allRuns);

  const detailOptions = runs.map((r) => runQuery(client, accessToken, projectId, r.id));
  const cachedDetail = (i: number) => queryClient.getQueryData<RunDetail>(detailOptions[i]!.queryKey);
  const renew = (runId: string, url: "layoutResultBlobUrl" | "energyResultBlobUrl") => async () =>
    (await fetchLatestRun(queryClient, client, accessToken!, projectId, runId))[url];
  const layoutOptions = (i: number, detail: RunDetail | undefined) => {
    const url = doneUrl(detail, "layoutResultBlobUrl");
    const runId = runs[i]!.id;
    return layoutResultQuery<DerivedLayout>(
      url ? runId : null,
      url,
      (u) => downloadLayout(u),
      renew(runId, "layoutResultBlobUrl"),
    );
  };
  const energyOptions = (i: number, detail: RunDetail | undefined) => {
    const url = doneUrl(detail, "energyResultBlobUrl");
    const runId = runs[i]!.id;
    return energyResultQuery<EnergyResult>(
      url ? runId : null,
      url,
      (u) => downloadEnergyResult(u),
      renew(runId, "energyResultBlobUrl"),
    );
  };

  // Which runs may read now: those already read, and the first few of the others.
  const stateOf = (key: QueryKey) => queryClient.getQueryState(key);
  const readAll = runs.map((_, i) => {
    const detailState = stateOf(detailOptions[i]!.queryKey);
    if (!settled(detailState)) return false;
    const detail = cachedDetail(i);
    const needs = [layoutOptions(i, detail), energyOptions(i, detail)].filter((o) => o.enabled);
    return needs.every((o) => settled(stateOf(o.queryKey)));
  });
  let reading = 0;
  const mayRead = readAll.map((done) => done || reading++ < RUNS_READ_AT_ONCE);

  const details = useQueries({
    queries: detailOptions.map((o, i) => ({ ...o, enabled: o.enabled && mayRead[i], refetchInterval: false as const })),
  });
  // A read without an address keeps a key of its own: the cache's shared key of disabled reads
  // would make the list hold the same query several times.
  const keyOf = <K extends QueryKey>(enabled: unknown, key: K, i: number, which: string): K =>
    enabled ? key : (["compare", which, runs[i]!.id, "none"] as unknown as K);
  const layouts = useQueries({
    queries: details.map((d, i) => {
      const o = layoutOptions(i, d.data);
      return { ...o, queryKey: keyOf(o.enabled, o.queryKey, i, "layoutResult"), enabled: !!o.enabled && mayRead[i] };
    }),
  });
  const energies = useQueries({
    queries: details.map((d, i) => {
      const o = energyOptions(i, d.data);
      return { ...o, queryKey: keyOf(o.enabled, o.queryKey, i, "energyResult"), enabled: !!o.enabled && mayRead[i] };
    }),
  });

  const columns: CompareColumn[] = [];
  let loading = 0;
  runs.forEach((run, i) => {
    const detailRead = details[i]!;
    const layoutRead = layouts[i]!;
    const energyRead = energies[i]!;
    const detail = detailRead.data;
    const label = `Run #${numbers.get(run.id) ?? "?"}`;
    const retry = () => {
      for (const read of [detailRead, layoutRead, energyRead]) if (read.isError) void read.refetch();
    };
    const column = (state: ColumnState, figures: RunFigures | null, error: string | null): CompareColumn => ({
      key: run.id,
      runId: run.id,
      heading: label,
      subheading: null,
      state,
      figures,
      error,
      retry,
    });
    const variants = (detail?.variants ?? []).filter(
      (v): v is RunVariant & { figures: NonNullable<RunVariant["figures"]> } => v.figures !== null,
    );
    const finished = displayStatus(run.status) === "DONE";

    if (!detail) {
      // A cancelled run shows only once its detail says it has finished variants.
      if (!finished) return;
      if (detailRead.isError && !detailRead.isFetching)
        columns.push(column("error", null, messageOf(detailRead.error)));
      else {
        loading += 1;
        columns.push(column("loading", null, null));
      }
    } else if (displayStatus(detail.status) === "DONE" && (variants.length === 0 || detail.layoutResultBlobUrl)) {
      const failed = [layoutRead, energyRead].find((r) => r.isError && !r.isFetching);
      if (!detail.layoutResultBlobUrl) columns.push(column("error", null, "This run has no layout result."));
      else if (failed) columns.push(column("error", null, messageOf(failed.error)));
      else if (!layoutRead.data || (detail.energyResultBlobUrl && !energyRead.data)) {
        loading += 1;
        columns.push(column("loading", null, null));
      } else {
        const summary = layoutRead.data.summary;
        columns.push(column("ready", summary ? runFigures(summary, energyRead.data ?? null) : null, null));
      }
    }
    for (const variant of variants)
      columns.push({
        key: `${run.id}#${variant.index}`,
        runId: run.id,
        heading: variantHeading(variant.values) || `Variant ${variant.index + 1}`,
        subheading: label,
        state: "ready",
        figures: variant.figures,
        error: null,
        retry,
      });
  });
  return { columns, loading };
}

// Generate: create a run for a project with validated params, then select it when its project is
// still the active one. The pending request and a final failure are kept per project.
import { create } from "zustand";
import { messageOf } from "../../core/api/errors";
import { createRunWithRetry } from "../../core/cache/createRun";
import { cacheEffects } from "../../core/cache/effects";
import { queryKeys } from "../../core/cache/keys";
import type { ProjectDetail, Run, RunSummary } from "../../core/schemas/projects";
import type { LayoutParams } from "../params/layoutParams";
import { workspaceContext } from "../context";
import { activeTab, ProjectTabsStore } from "../projectTabsStore";
import { markArrived } from "./arrival";
import { selectRun } from "./selectedRun";

export interface GenerationFailure {
  message: string;
  params: LayoutParams;
}

interface GenerationState {
  /** Projects with a creation request in flight. */
  pending: Record<string, boolean>;
  failures: Record<string, GenerationFailure | undefined>;
  dismissFailure: (projectId: string) => void;
}

export const useGenerationStore = create<GenerationState>((set) => ({
  pending: {},
  failures: {},
  dismissFailure: (projectId) => set((s) => ({ failures: { ...s.failures, [projectId]: undefined } })),
}));

function setPending(projectId: string, pending: boolean) {
  useGenerationStore.setState((s) => ({ pending: { ...s.pending, [projectId]: pending } }));
}

function setFailure(projectId: string, failure: GenerationFailure | undefined) {
  useGenerationStore.setState((s) => ({ failures: { ...s.failures, [projectId]: failure } }));
}

function summaryOf(run: Run): RunSummary {
  return {
    id: run.id,
    name: run.name,
    params: run.params,
    createdAt: run.createdAt,
    status: run.status,
    allSlicesCompletedAt: run.allSlicesCompletedAt ?? null,
    cancelledAt: run.cancelledAt,
    failedAt: run.failedAt,
    thumbnailBlobUrl: null,
  };
}

/** Creates a run; resolves when the request has finally succeeded or failed. */
export async function generateLayout(projectId: string, params: LayoutParams): Promise<void> {
  const context = workspaceContext();
  if (!context || useGenerationStore.getState().pending[projectId]) return;
  const { client, token, queryClient } = context;
  setFailure(projectId, undefined);
  setPending(projectId, true);
  try {
    const { run } = await createRunWithRetry(client, token, projectId, params, crypto.randomUUID());
    // The new run joins the cached run list at once, so the selection rule keeps it while the
    // project's detail is fetched again.
    queryClient.setQueryData<ProjectDetail>(queryKeys.project(token, projectId), (old) =>
      old && !old.runs.some((r) => r.id === run.id) ? { ...old, runs: [...old.runs, summaryOf(run)] } : old,
    );
    cacheEffects.runCreated(queryClient, token, projectId, run.id);
    if (activeTab(ProjectTabsStore.getState())?.projectId === projectId) selectRun(projectId, run.id);
    markArrived(run.id);
  } catch (err) {
    console.error(`[runs] generate for project ${projectId} failed:`, err);
    setFailure(projectId, { message: messageOf(err) || "Layout generation failed.", params });
  } finally {
    setPending(projectId, false);
  }
}

// The run the workspace shows, per project: kept in memory for every view and stored under the
// project's "selected-run-id" key so that it survives a restart.
import { create } from "zustand";
import { projectValueName } from "../../chrome/preferences/storageKeys";
import { readPersisted, writePersisted } from "../../core/storage/persistedValue";
import type { RunSummary } from "../../core/schemas/projects";

/**
 * The selection rule: the stored run while the project still has it, otherwise the newest run by
 * `createdAt` (compared as text), or null without runs.
 */
export function chooseSelectedRun(
  storedId: string | null,
  runs: readonly Pick<RunSummary, "id" | "createdAt">[],
): string | null {
  if (storedId !== null && runs.some((r) => r.id === storedId)) return storedId;
  let newest: Pick<RunSummary, "id" | "createdAt"> | null = null;
  for (const r of runs) if (!newest || r.createdAt > newest.createdAt) newest = r;
  return newest?.id ?? null;
}

interface SelectedRunsState {
  byProject: Record<string, string | null>;
  select: (projectId: string, runId: string | null) => void;
}

const storedName = (projectId: string) => projectValueName(projectId, "selected-run-id");

export const useSelectedRunsStore = create<SelectedRunsState>((set) => ({
  byProject: {},
  select: (projectId, runId) => {
    writePersisted(storedName(projectId), runId);
    set((s) => ({ byProject: { ...s.byProject, [projectId]: runId } }));
  },
}));

/** The stored choice of a project (read from storage the first time it is asked for). */
export function storedSelectedRun(projectId: string): string | null {
  const { byProject } = useSelectedRunsStore.getState();
  if (projectId in byProject) return byProject[projectId];
  const stored = readPersisted<unknown>(storedName(projectId), null);
  return typeof stored === "string" ? stored : null;
}

export function selectRun(projectId: string, runId: string | null): void {
  useSelectedRunsStore.getState().select(projectId, runId);
}

/** The selected run id of a project with these runs, by the selection rule. */
export function useSelectedRunId(
  projectId: string | null,
  runs: readonly Pick<RunSummary, "id" | "createdAt">[] | undefined,
): string | null {
  const inMemory = useSelectedRunsStore((s) => (projectId ? s.byProject[projectId] : undefined));
  if (!projectId || !runs) return null;
  const stored = inMemory !== undefined ? inMemory : storedSelectedRun(projectId);
  return chooseSelectedRun(stored, runs);
}

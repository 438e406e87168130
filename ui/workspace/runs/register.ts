// Plugs the runs feature into the parameter inspector: the run control in its header, the
// selected run whose params the form loads, and whether the form is disabled by a generation.
import { registerInspectorRunBinding, type SelectedRunParams } from "../params/inspectorBinding";
import { RunControl } from "./RunControl";
import { useGenerating, useSelectedRun } from "./useRuns";

function useSelectedRunParams(projectId: string): SelectedRunParams | null {
  const { runId, summary, detail } = useSelectedRun(projectId);
  if (!runId) return null;
  const params = detail?.params ?? summary?.params;
  return params === undefined ? null : { runId, params };
}

export function registerRuns(): void {
  registerInspectorRunBinding({ Header: RunControl, useSelectedRun: useSelectedRunParams, useGenerating });
}

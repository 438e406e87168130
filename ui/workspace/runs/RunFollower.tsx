// Follows the active project's selected run: stores the selection rule's choice when it changed,
// polls the run while it is active, and re-fetches the project's run list once it ends.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { cacheEffects } from "../../core/cache/effects";
import { isActiveRunState } from "../../core/schemas/runStates";
import { useUserContext } from "../../core/session/UserContext";
import { selectRun, storedSelectedRun } from "./selectedRun";
import { useProjectDetail, useSelectedRun } from "./useRuns";

export function RunFollower({ projectId }: { projectId: string }) {
  const { accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const project = useProjectDetail(projectId);
  const { runId, detail, summary } = useSelectedRun(projectId, true);

  useEffect(() => {
    if (project && runId !== storedSelectedRun(projectId)) selectRun(projectId, runId);
  }, [project, projectId, runId]);

  // The project's run list learns of the end of the run: once the run is seen final while the list
  // still has it active (a quick run may be final at its first fetch).
  const finalStatus = detail && !isActiveRunState(detail.status) ? detail.status : null;
  const listedActive = !!summary && summary.id === detail?.id && isActiveRunState(summary.status);
  useEffect(() => {
    if (finalStatus && listedActive) cacheEffects.runFinished(queryClient, accessToken, projectId);
  }, [finalStatus, listedActive, detail?.id]); // eslint-disable-line react-hooks/exhaustive-deps

  return null;
}

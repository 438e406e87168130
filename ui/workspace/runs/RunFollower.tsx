// Follows the active project's selected run: stores the selection rule's choice when it changed,
// polls the run while it is active, and re-fetches the project's run list once it ends.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { cacheEffects } from "../../core/cache/effects";
import { isActiveRunState } from "../../core/schemas/runStates";
import { useUserContext } from "../../core/session/UserContext";
import { selectRun, storedSelectedRun } from "./selectedRun";
import { useProjectDetail, useSelectedRun } from "./useRuns";

export function RunFollower({ projectId }: { projectId: string }) {
  const { accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const project = useProjectDetail(projectId);
  const { runId, detail } = useSelectedRun(projectId, true);

  useEffect(() => {
    if (project && runId !== storedSelectedRun(projectId)) selectRun(projectId, runId);
  }, [project, projectId, runId]);

  const seen = useRef<{ id: string; status: string } | null>(null);
  const status = detail?.status;
  useEffect(() => {
    if (!detail) return;
    const before = seen.current;
    seen.current = { id: detail.id, status: detail.status };
    if (before && before.id === detail.id && isActiveRunState(before.status) && !isActiveRunState(detail.status)) {
      cacheEffects.runFinished(queryClient, accessToken, projectId);
    }
  }, [detail?.id, status]); // eslint-disable-line react-hooks/exhaustive-deps

  return null;
}

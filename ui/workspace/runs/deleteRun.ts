// Deleting a run: on success the cache forgets it at once; a failure goes to the workspace's
// error panel.
import { messageOf } from "../../core/api/errors";
import { cacheEffects } from "../../core/cache/effects";
import { workspaceContext } from "../context";
import { useWorkspaceStore } from "../workspaceStore";

export async function deleteRun(projectId: string, runId: string): Promise<void> {
  const context = workspaceContext();
  if (!context) return;
  const { client, token, queryClient } = context;
  try {
    await client.deleteRunV2(token, projectId, runId);
    cacheEffects.runDeleted(queryClient, token, projectId, runId);
  } catch (err) {
    console.error(`delete run ${runId} failed:`, err);
    useWorkspaceStore.getState().setOpenError(messageOf(err));
  }
}

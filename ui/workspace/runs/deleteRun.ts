// Deleting a run: on success the cache forgets it at once; a failure goes to the workspace's
// "Couldn't delete run" panel, whose "Try again" deletes the same run again.
import { messageOf } from "../../core/api/errors";
import { cacheEffects } from "../../core/cache/effects";
import { workspaceContext } from "../context";
import { useWorkspaceStore } from "../workspaceStore";

export async function deleteRun(projectId: string, runId: string): Promise<void> {
  const context = workspaceContext();
  if (!context) return;
  const { client, token, queryClient } = context;
  const store = useWorkspaceStore.getState();
  if (store.deleteRunError?.runId === runId) store.setDeleteRunError(null);
  try {
    await client.deleteRunV2(token, projectId, runId);
    cacheEffects.runDeleted(queryClient, token, projectId, runId);
  } catch (err) {
    console.error(`delete run ${runId} failed:`, err);
    useWorkspaceStore.getState().setDeleteRunError({ projectId, runId, message: messageOf(err) });
  }
}

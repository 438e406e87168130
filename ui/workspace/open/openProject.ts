// Opening an existing project: its detail, a download of its KMZ that must succeed, and a tab.
import { ApiError, messageOf, S3DownloadError } from "../../core/api/errors";
import { cacheEffects } from "../../core/cache/effects";
import { markSession } from "../../core/session/sessionMark";
import { closeCommandPalette, workspaceContext, type WorkspaceContext } from "../context";
import { ProjectTabsStore } from "../projectTabsStore";
import { WorkspaceStore } from "../workspaceStore";

export const INCOMPLETE_PROJECT_TEXT =
  "This project's data is incomplete. Please contact support or re-create the project.";
export const KMZ_NOT_DOWNLOADABLE_TEXT = "Project KMZ is not available for download (S3 not configured on backend).";

export async function openExistingProject(
  projectId: string,
  context: WorkspaceContext | null = workspaceContext(),
): Promise<void> {
  const ws = WorkspaceStore.getState();
  if (ws.busy !== null || !projectId) return;
  // A sign-out or expiry while the project loads drops the late result: the next session starts clean.
  const session = markSession();
  WorkspaceStore.setState({ busy: "opening", openError: null });
  try {
    if (!context?.token) {
      console.warn("open existing project skipped: not signed in");
      return;
    }
    const { client, token, queryClient } = context;
    const detail = await client.getProjectV2(token, projectId);
    if (detail.kmzDownloadUrl === null) throw new S3DownloadError("UNEXPECTED", 0, KMZ_NOT_DOWNLOADABLE_TEXT);
    await client.downloadFromSignedUrl(detail.kmzDownloadUrl);
    if (!session.stands()) return;
    if (!detail.parsedKmz) {
      console.error("open existing project: no parsed KMZ for project", projectId);
      WorkspaceStore.setState({ openError: INCOMPLETE_PROJECT_TEXT });
      return;
    }
    cacheEffects.projectOpened(queryClient, token, detail);
    ProjectTabsStore.getState().openTab(detail.id, detail.name);
    closeCommandPalette();
  } catch (err) {
    if (!session.stands()) return;
    console.error("open existing project failed:", err);
    const text =
      err instanceof ApiError && err.code === "NOT_FOUND" ? `Project not found: ${projectId}` : messageOf(err);
    WorkspaceStore.setState({ openError: text });
  } finally {
    if (session.stands()) WorkspaceStore.setState({ busy: null });
  }
}

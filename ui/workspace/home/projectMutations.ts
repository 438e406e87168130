// Renaming and deleting a project, with their effects on the cache, the tabs and local storage.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { cacheEffects } from "../../core/cache/effects";
import { useUserContext } from "../../core/session/UserContext";
import { ProjectTabsStore } from "../projectTabsStore";

export const MAX_NAME = 200;

/** Whether a new name may be saved: trimmed, non-empty, at most 200 characters and changed. */
export function canSaveName(text: string, currentName: string, busy: boolean): boolean {
  const name = text.trim();
  return !busy && name.length > 0 && name.length <= MAX_NAME && name !== currentName.trim();
}

export const tooLong = (text: string) => text.trim().length > MAX_NAME;
export const TOO_LONG_TEXT = "Name must be 200 characters or fewer.";

/** The delete confirmation: the trimmed, lower-cased text is exactly "delete". */
export const deleteConfirmed = (text: string) => text.trim().toLowerCase() === "delete";

export function useRenameProject() {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ projectId, name }: { projectId: string; name: string }) =>
      client.patchProjectV2(accessToken, projectId, { name }),
    onSuccess: (project) => {
      cacheEffects.projectRenamed(queryClient, accessToken, project);
      ProjectTabsStore.getState().updateTabName(project.id, project.name);
    },
  });
}

export function useDeleteProject() {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (projectId: string) => client.deleteProjectV2(accessToken, projectId),
    onSuccess: (_, projectId) =>
      cacheEffects.projectDeleted(queryClient, accessToken, projectId, (id) =>
        ProjectTabsStore.getState().closeProjectTabs(id),
      ),
  });
}

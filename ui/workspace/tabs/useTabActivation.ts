// What a change of the active tab does: the settings page closes, and a project whose detail is
// not in the cache is opened (fetched and checked) first.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { queryKeys } from "../../core/cache/keys";
import { useUserContext } from "../../core/session/UserContext";
import { openExistingProject } from "../open/openProject";
import { activeTab, useProjectTabsStore } from "../projectTabsStore";
import { useWorkspaceStore } from "../workspaceStore";

export function useTabActivation(): void {
  const { accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const tab = useProjectTabsStore(activeTab);
  const shownProjectId = useRef<string | null>(null);
  const tabId = tab?.id ?? null;
  const projectId = tab?.projectId ?? null;

  useEffect(() => {
    if (tabId === null) return;
    useWorkspaceStore.getState().closeProjectSettings();
  }, [tabId]);

  useEffect(() => {
    if (projectId === null) return;
    const differs = projectId !== shownProjectId.current;
    shownProjectId.current = projectId;
    if (differs && queryClient.getQueryData(queryKeys.project(accessToken, projectId)) === undefined) {
      void openExistingProject(projectId);
    }
  }, [projectId, accessToken, queryClient]);
}

// What the workspace offers the rest of the window: the chrome's slots (import entry, projects
// page, tabs bar, project canvas, the active project and its counts) and the tab store.
import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import {
  registerWorkspaceSlots,
  type ActiveProject as SlotProject,
  type RecentProject,
} from "../chrome/workspaceSlots";
import { projectsQuery } from "../core/cache/queries";
import { useUserContext } from "../core/session/UserContext";
import { ResourceLibraryPage } from "../library/ResourceLibraryPage";
import { SupportPage } from "../support/SupportPage";
import { useUnreadSupportCount } from "../support/useUnreadSupportCount";
import { useActiveProject } from "./activeProject";
import { LazyProjectCanvas } from "./canvas/LazyProjectCanvas";
import { ProjectsHomePage } from "./home/ProjectsHomePage";
import { recentProjects } from "./home/projectRows";
import { Inspector } from "./params/ParamsInspector";
import { startKmzImport } from "./import/runImport";
import { registerRuns } from "./runs/register";
import { openExistingProject } from "./open/openProject";
import { activeTab, ProjectTabsStore, useProjectTabsStore } from "./projectTabsStore";
import { TabsStrip } from "./tabs/TabsStrip";
import { useWorkspaceStore, WorkspaceStore } from "./workspaceStore";

export { startKmzImport, cancelKmzImport } from "./import/runImport";
export { openExistingProject } from "./open/openProject";
export { ProjectTabsStore, useProjectTabsStore, type ProjectTab } from "./projectTabsStore";
export { useActiveProject, useActiveProjectCounts } from "./activeProject";
export { TabsStrip } from "./tabs/TabsStrip";
export { LazyProjectCanvas as ProjectCanvas } from "./canvas/LazyProjectCanvas";
export { ProjectsHomePage } from "./home/ProjectsHomePage";

/** The import entry of the menu event, the shortcuts, the palette and "+". */
export function useImportKmz(): (onProjectOpened?: () => void) => void {
  return (onProjectOpened) => void startKmzImport(onProjectOpened);
}

/** The active tab's project for the top bar and the status bar; counts once its site is loaded. */
function useSlotProject(): SlotProject | null {
  const tab = useProjectTabsStore(activeTab);
  const loaded = useActiveProject();
  return useMemo(() => {
    if (!tab) return null;
    const c = loaded && loaded.detail.id === tab.projectId ? loaded.geometry.counts : null;
    return {
      projectId: tab.projectId,
      name: tab.projectName,
      counts: c && {
        boundaries: c.boundaries,
        obstacles: c.obstacles,
        waterBodies: c.waters,
        lineObstructions: c.lines,
      },
    };
  }, [tab, loaded]);
}

function useProjectList(): readonly RecentProject[] {
  const { client, accessToken } = useUserContext();
  const data = useQuery(projectsQuery(client, accessToken)).data;
  return useMemo(() => recentProjects(data ?? []), [data]);
}

let registered = false;

/** Fills the chrome's slots with the workspace; once per page. */
export function registerWorkspace(): void {
  if (registered) return;
  registered = true;
  registerRuns();
  registerWorkspaceSlots({
    startKmzImport: (onProjectOpened) => void startKmzImport(onProjectOpened),
    ProjectsHome: ProjectsHomePage,
    HardwarePage: ResourceLibraryPage,
    SupportPage,
    useUnreadSupportCount,
    TabsBar: TabsStrip,
    ProjectTab: LazyProjectCanvas,
    Inspector,
    useActiveProject: useSlotProject,
    useProjectList,
    openProject: (projectId) => {
      const tabs = ProjectTabsStore.getState();
      const tab = tabs.tabs.find((t) => t.projectId === projectId);
      if (tab) tabs.switchTab(tab.id);
      else void openExistingProject(projectId);
    },
    goHome: () => ProjectTabsStore.getState().goHome(),
    closeActiveTab: () => {
      const { activeTabId, closeTab } = ProjectTabsStore.getState();
      if (activeTabId) closeTab(activeTabId);
    },
    closeProjectSettings: () => WorkspaceStore.getState().closeProjectSettings(),
  });
}

export { useWorkspaceStore };

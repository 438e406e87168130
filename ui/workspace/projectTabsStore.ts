// The open project tabs and the active one. The workspace fills in opening and activation; the
// session only needs to empty it and to close a deleted project's tabs.
import { create } from "zustand";

export interface ProjectTab {
  tabId: string;
  projectId: string;
}

interface ProjectTabsState {
  tabs: ProjectTab[];
  activeTabId: string | null;
  reset: () => void;
  closeProjectTabs: (projectId: string) => void;
}

export const useProjectTabsStore = create<ProjectTabsState>((set) => ({
  tabs: [],
  activeTabId: null,
  reset: () => set({ tabs: [], activeTabId: null }),
  closeProjectTabs: (projectId) =>
    set((state) => {
      const tabs = state.tabs.filter((tab) => tab.projectId !== projectId);
      const activeTabId = tabs.some((tab) => tab.tabId === state.activeTabId) ? state.activeTabId : null;
      return { tabs, activeTabId };
    }),
}));

/** The store's plain handle, for code outside React. */
export const ProjectTabsStore = useProjectTabsStore;

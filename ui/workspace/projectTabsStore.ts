// The open project tabs and the active one, one store per window, in memory only: a new launch
// starts at home with no tabs.
import { create } from "zustand";

export interface ProjectTab {
  /** Identifies the tab, not the project: a random UUID made when the tab opens. */
  id: string;
  projectId: string;
  projectName: string;
}

export interface ProjectTabsState {
  tabs: ProjectTab[];
  activeTabId: string | null;
  /** Activates the project's tab, or appends a new active one; returns the tab's id. */
  openTab: (projectId: string, projectName: string) => string;
  /** Removes a tab; when it was active, its right neighbour, else its left one, else home. */
  closeTab: (tabId: string) => void;
  switchTab: (tabId: string) => void;
  updateTabName: (projectId: string, projectName: string) => void;
  goHome: () => void;
  reset: () => void;
  /** Closes every tab of a project, one by one with the neighbour rule. */
  closeProjectTabs: (projectId: string) => void;
}

const INITIAL = { tabs: [] as ProjectTab[], activeTabId: null as string | null };

export const useProjectTabsStore = create<ProjectTabsState>((set, get) => ({
  ...INITIAL,

  openTab: (projectId, projectName) => {
    const existing = get().tabs.find((tab) => tab.projectId === projectId);
    if (existing) {
      if (get().activeTabId !== existing.id) set({ activeTabId: existing.id });
      return existing.id;
    }
    const tab: ProjectTab = { id: crypto.randomUUID(), projectId, projectName };
    set((state) => ({ tabs: [...state.tabs, tab], activeTabId: tab.id }));
    return tab.id;
  },

  closeTab: (tabId) =>
    set((state) => {
      const index = state.tabs.findIndex((tab) => tab.id === tabId);
      if (index < 0) return state;
      const tabs = state.tabs.filter((tab) => tab.id !== tabId);
      if (state.activeTabId !== tabId) return { tabs };
      const neighbour = state.tabs[index + 1] ?? state.tabs[index - 1] ?? null;
      return { tabs, activeTabId: neighbour ? neighbour.id : null };
    }),

  switchTab: (tabId) =>
    set((state) =>
      state.activeTabId !== tabId && state.tabs.some((tab) => tab.id === tabId) ? { activeTabId: tabId } : state,
    ),

  updateTabName: (projectId, projectName) =>
    set((state) => ({
      tabs: state.tabs.map((tab) => (tab.projectId === projectId ? { ...tab, projectName } : tab)),
    })),

  goHome: () => set((state) => (state.activeTabId === null ? state : { activeTabId: null })),

  reset: () => set({ ...INITIAL }),

  closeProjectTabs: (projectId) => {
    for (const tab of get().tabs.filter((t) => t.projectId === projectId)) get().closeTab(tab.id);
  },
}));

/** The store's plain handle, for code outside React. */
export const ProjectTabsStore = useProjectTabsStore;

/** The active tab, or null at home. */
export function activeTab(state: Pick<ProjectTabsState, "tabs" | "activeTabId">): ProjectTab | null {
  return state.tabs.find((tab) => tab.id === state.activeTabId) ?? null;
}

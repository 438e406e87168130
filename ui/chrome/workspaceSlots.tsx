// Where the signed-in window's frame meets the workspace (projects, tabs, import, map) and the
// other feature pages. The frame owns the regions, the navigation, the palette, the shortcuts and
// the menu events; the features register what fills them with `registerWorkspaceSlots`, once, when
// their module loads (ui/workspace/index.ts does it for the workspace). Until something is
// registered the frame shows neutral stand-ins, so either side can be built and tested alone.
import type { ComponentType } from "react";
import { create } from "zustand";
import type { SiteCounts } from "./status/countsText";

export interface ActiveProject {
  projectId: string;
  /** The project's name; the top bar shows it followed by ".kmz". */
  name: string;
  /** The site's counts once its data is loaded, else null. */
  counts: SiteCounts | null;
}

export interface RecentProject {
  projectId: string;
  name: string;
}

export interface WorkspaceSlots {
  /**
   * Starts the KMZ import (menu event, Ctrl/⌘+O and +T, the palette, "+"). `onProjectOpened` is
   * called once the import has opened the new project; the palette closes then. A call while an
   * import runs is the workspace's to ignore.
   */
  startKmzImport: (onProjectOpened?: () => void) => void;
  /** The page for the "projects" home section. */
  ProjectsHome: ComponentType;
  /** The tabs bar (Home tab, project tabs, new-project button); 36 px high. */
  TabsBar: ComponentType | null;
  /** The canvas column of the active project: layer bar, map, outputs panel. */
  ProjectTab: ComponentType<{ projectId: string }>;
  /** The inspector's content (320 px column) for the active project. */
  Inspector: ComponentType<{ projectId: string }> | null;
  /** Other home pages by section; "docs" is the frame's own. */
  HardwarePage: ComponentType | null;
  SupportPage: ComponentType | null;
  /** The active project tab's project, or null on the home screen. A React hook. */
  useActiveProject: () => ActiveProject | null;
  /** The projects in the home table's order (latest run first), for the palette's recents. A React hook. */
  useProjectList: () => readonly RecentProject[];
  /** Opens a project (a new tab or its existing one) and makes it active. */
  openProject: (projectId: string) => void;
  /** Makes no tab active, which shows the home pages. */
  goHome: () => void;
  /** Closes the active project tab, when there is one. */
  closeActiveTab: () => void;
  /** Closes the per-project settings page if it is open (choosing a home entry does it). */
  closeProjectSettings: () => void;
  /** The number of unread support replies; the Support entry shows a dot above 0. A React hook. */
  useUnreadSupportCount: () => number;
}

function Placeholder({ label }: { label: string }) {
  return (
    <div className="page">
      <h1 className="page__heading">{label}</h1>
    </div>
  );
}

const noop = () => {};

export const DEFAULT_SLOTS: WorkspaceSlots = {
  startKmzImport: noop,
  ProjectsHome: () => <Placeholder label="Projects" />,
  TabsBar: null,
  ProjectTab: () => null,
  Inspector: null,
  HardwarePage: () => <Placeholder label="Resource Library" />,
  SupportPage: () => <Placeholder label="Support" />,
  useActiveProject: () => null,
  useProjectList: () => [],
  openProject: noop,
  goHome: noop,
  closeActiveTab: noop,
  closeProjectSettings: noop,
  useUnreadSupportCount: () => 0,
};

export const useWorkspaceSlots = create<WorkspaceSlots>(() => DEFAULT_SLOTS);

/** Fills some of the slots; later registrations override earlier ones slot by slot. */
export function registerWorkspaceSlots(slots: Partial<WorkspaceSlots>): void {
  useWorkspaceSlots.setState(slots);
}

/** The current slots outside React (event handlers read them at event time). */
export function currentSlots(): WorkspaceSlots {
  return useWorkspaceSlots.getState();
}

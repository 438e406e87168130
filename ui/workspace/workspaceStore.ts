// The window's workspace state outside the tabs: the busy mark shared by the KMZ import and the
// opening of an existing project, the error panels, the import stage and the settings page.
import { create } from "zustand";
import type { CreateStage } from "./import/stages";
import { ProjectTabsStore } from "./projectTabsStore";

export interface DeleteRunError {
  projectId: string;
  runId: string;
  message: string;
}

export interface WorkspaceState {
  /** An import or an open is under way; the canvas shows "Parsing KMZ…". */
  busy: "importing" | "opening" | null;
  /** The text of the "Couldn't open KMZ" panel, or null. */
  openError: string | null;
  /** A run deletion that failed: its panel offers to try the deletion again. */
  deleteRunError: DeleteRunError | null;
  createStage: CreateStage;
  /** Counts imports, so that each import's dialog starts its timings afresh. */
  importNumber: number;
  settingsForProjectId: string | null;
  settingsForProjectName: string | null;

  setOpenError: (text: string | null) => void;
  setDeleteRunError: (error: DeleteRunError | null) => void;
  openProjectSettings: (projectId: string, projectName: string) => void;
  closeProjectSettings: () => void;
  reset: () => void;
}

const INITIAL = {
  busy: null,
  openError: null,
  deleteRunError: null as DeleteRunError | null,
  createStage: { kind: "idle" } as CreateStage,
  importNumber: 0,
  settingsForProjectId: null,
  settingsForProjectName: null,
} satisfies Partial<WorkspaceState>;

export const useWorkspaceStore = create<WorkspaceState>((set) => ({
  ...INITIAL,
  setOpenError: (openError) => set({ openError }),
  setDeleteRunError: (deleteRunError) => set({ deleteRunError }),
  openProjectSettings: (settingsForProjectId, settingsForProjectName) => {
    // Settings are a home page: leave any project tab first.
    ProjectTabsStore.getState().goHome();
    set({ settingsForProjectId, settingsForProjectName });
  },
  closeProjectSettings: () => set({ settingsForProjectId: null, settingsForProjectName: null }),
  reset: () => set({ ...INITIAL }),
}));

export const WorkspaceStore = useWorkspaceStore;

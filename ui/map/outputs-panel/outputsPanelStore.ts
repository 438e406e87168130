import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";

export const OUTPUTS_PANEL_STORAGE_KEY = "canvas-bottom-panel";
export const MIN_BODY_HEIGHT_PX = 260;
export const MAX_BODY_HEIGHT_PX = 640;
export const HEADER_HEIGHT_PX = 48;
export const HANDLE_HEIGHT_PX = 10;

export interface OutputsPanelState {
  expanded: boolean;
  expandedBodyHeightPx: number;
  toggle: () => void;
  setExpanded: (expanded: boolean) => void;
  setExpandedBodyHeightPx: (height: number) => void;
}

export const clampBodyHeight = (height: number) =>
  Math.min(MAX_BODY_HEIGHT_PX, Math.max(MIN_BODY_HEIGHT_PX, Number.isFinite(height) ? height : MIN_BODY_HEIGHT_PX));

// Local storage that may be missing or refuse access: failures leave the in-memory state in force.
const tolerantLocalStorage: StateStorage = {
  getItem: (name) => {
    try {
      return localStorage.getItem(name);
    } catch {
      return null;
    }
  },
  setItem: (name, value) => {
    try {
      localStorage.setItem(name, value);
    } catch {
      // ignored
    }
  },
  removeItem: (name) => {
    try {
      localStorage.removeItem(name);
    } catch {
      // ignored
    }
  },
};

/**
 * The outputs panel below the canvas. Only `expanded` survives a restart, stored as
 * {"state":{"expanded":…},"version":0}; the body height starts at its minimum every time.
 */
export const useOutputsPanelStore = create<OutputsPanelState>()(
  persist(
    (set) => ({
      expanded: false,
      expandedBodyHeightPx: MIN_BODY_HEIGHT_PX,
      toggle: () => set((s) => ({ expanded: !s.expanded })),
      setExpanded: (expanded) => set({ expanded }),
      setExpandedBodyHeightPx: (height) => set({ expandedBodyHeightPx: clampBodyHeight(height) }),
    }),
    {
      name: OUTPUTS_PANEL_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => tolerantLocalStorage),
      partialize: (s) => ({ expanded: s.expanded }),
      merge: (stored, current) => {
        const expanded = (stored as { expanded?: unknown } | undefined)?.expanded;
        return typeof expanded === "boolean" ? { ...current, expanded } : current;
      },
    },
  ),
);

export function outputsPanelHeightPx(expanded: boolean, bodyHeightPx: number): number {
  return expanded ? HEADER_HEIGHT_PX + HANDLE_HEIGHT_PX + bodyHeightPx : HEADER_HEIGHT_PX;
}

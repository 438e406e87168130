// The signed-in window's navigation state, in memory only: every start opens on the projects
// page with the palette and the About dialog closed, the inspector open and metric units.
import { create } from "zustand";

export type HomeSection = "projects" | "account" | "hardware" | "docs" | "support";
export type Units = "m" | "ft";

interface NavigationState {
  activeSection: HomeSection;
  setActiveSection: (section: HomeSection) => void;
  paletteOpen: boolean;
  setPaletteOpen: (open: boolean) => void;
  togglePalette: () => void;
  aboutOpen: boolean;
  setAboutOpen: (open: boolean) => void;
  inspectorOpen: boolean;
  toggleInspector: () => void;
  units: Units;
  setUnits: (units: Units) => void;
  /** Back to the start state, when the signed-in window goes away. */
  reset: () => void;
}

const initial = {
  activeSection: "projects" as HomeSection,
  paletteOpen: false,
  aboutOpen: false,
  inspectorOpen: true,
  units: "m" as Units,
};

export const useNavigation = create<NavigationState>((set) => ({
  ...initial,
  setActiveSection: (activeSection) => set({ activeSection }),
  setPaletteOpen: (paletteOpen) => set({ paletteOpen }),
  togglePalette: () => set((s) => ({ paletteOpen: !s.paletteOpen })),
  setAboutOpen: (aboutOpen) => set({ aboutOpen }),
  toggleInspector: () => set((s) => ({ inspectorOpen: !s.inspectorOpen })),
  setUnits: (units) => set({ units }),
  reset: () => set(initial),
}));

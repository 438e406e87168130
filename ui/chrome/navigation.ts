// Which home page is shown. In memory only: every start opens on the projects page.
import { create } from "zustand";

export type HomeSection = "projects" | "account" | "hardware" | "docs" | "support";

interface NavigationState {
  activeSection: HomeSection;
  setActiveSection: (section: HomeSection) => void;
}

export const useNavigation = create<NavigationState>((set) => ({
  activeSection: "projects",
  setActiveSection: (activeSection) => set({ activeSection }),
}));

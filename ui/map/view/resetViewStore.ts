import { create } from "zustand";

/** App-wide counter: each press of the layer bar's reset-view button adds one and the map refits. */
export interface ResetViewState {
  resetViewToken: number;
  triggerResetView: () => void;
}

export const useResetViewStore = create<ResetViewState>()((set) => ({
  resetViewToken: 0,
  triggerResetView: () => set((s) => ({ resetViewToken: s.resetViewToken + 1 })),
}));

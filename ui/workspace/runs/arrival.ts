// The run that arrived last: marked for 900 ms after its creation succeeded, so the headline card
// of its layout can make an entrance.
import { create } from "zustand";

export const ARRIVAL_MS = 900;

interface ArrivalState {
  arrivedRunId: string | null;
}

export const useArrivalStore = create<ArrivalState>(() => ({ arrivedRunId: null }));

let timer: ReturnType<typeof setTimeout> | undefined;

export function markArrived(runId: string): void {
  clearTimeout(timer);
  useArrivalStore.setState({ arrivedRunId: runId });
  timer = setTimeout(() => useArrivalStore.setState({ arrivedRunId: null }), ARRIVAL_MS);
}

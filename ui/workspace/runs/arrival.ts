// The entrance of the headline card for a run this window generated. Generating marks the run;
// the card of a run so marked makes its entrance (a fade and scale-in with an accent ring) the
// first time it appears — once the run is done and its result downloaded, seconds or minutes after
// the run was created — and the mark is used up then, so the card does not make it again.
import { useLayoutEffect, useState } from "react";

/** How long the card carries its entrance: the longer of its two animations, and a little more. */
export const ARRIVAL_MS = 900;

const awaitingEntrance = new Set<string>();

/** Marks a run this window has just created. */
export function markArrived(runId: string): void {
  awaitingEntrance.add(runId);
}

/** Whether the run's card still has its entrance to make; the mark is used up by asking. */
function takeArrival(runId: string): boolean {
  return awaitingEntrance.delete(runId);
}

/** Forgets every mark (a new session). */
export function clearArrivals(): void {
  awaitingEntrance.clear();
}

/**
 * Whether the headline card, shown now for `shownRunId` (null while no card is shown), is making
 * its entrance. Decided before the card is painted, so its first frame is already the entrance's.
 */
export function useHeadlineEntrance(shownRunId: string | null): boolean {
  const [entering, setEntering] = useState<string | null>(null);
  useLayoutEffect(() => {
    if (shownRunId === null || !takeArrival(shownRunId)) return;
    setEntering(shownRunId);
    const timer = setTimeout(() => setEntering((id) => (id === shownRunId ? null : id)), ARRIVAL_MS);
    return () => clearTimeout(timer);
  }, [shownRunId]);
  return entering !== null && entering === shownRunId;
}

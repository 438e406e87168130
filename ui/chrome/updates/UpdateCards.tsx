// The corner where the update cards appear, one at a time. A card that is replaced or closed first
// leaves (the reverse of its entrance), then the next one enters; a card whose content changes in
// place (the download's progress) stays put.
import { useEffect, useState } from "react";
import { isInsideShell } from "../../core/bridge";
import { isCardState, UpdateCard, type CardState } from "./UpdateCard";
import { applyUpdateAndRestart, dismissUpdateCard, useUpdateStore } from "./updateStore";
import "./updates.css";

/** How long a card takes to leave (the motion's duration in updates.css). */
export const CARD_EXIT_MS = 220;

function cardOf(state: ReturnType<typeof useUpdateStore.getState>["state"]): CardState | null {
  return isCardState(state) ? state : null;
}

export function UpdateCards() {
  const state = useUpdateStore((s) => s.state);
  const applying = useUpdateStore((s) => s.applying);
  const [shown, setShown] = useState<CardState | null>(() => cardOf(state));
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    if (leaving) return;
    const next = cardOf(state);
    if (shown === null) {
      if (next) setShown(next);
    } else if (next && next.kind === shown.kind) {
      if (next !== shown) setShown(next);
    } else {
      setLeaving(true);
    }
  }, [state, shown, leaving]);

  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => {
      setShown(cardOf(useUpdateStore.getState().state));
      setLeaving(false);
    }, CARD_EXIT_MS);
    return () => clearTimeout(timer);
  }, [leaving]);

  if (!isInsideShell()) return null;
  return (
    <div className="update-cards" aria-live="polite">
      {shown && (
        <UpdateCard
          key={shown.kind}
          state={shown}
          leaving={leaving}
          applying={applying}
          onRelaunch={() => void applyUpdateAndRestart()}
          onDismiss={dismissUpdateCard}
        />
      )}
    </div>
  );
}

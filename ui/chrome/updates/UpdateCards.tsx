// The corner where the update cards appear, one at a time. A new state's card enters at once and
// takes the place of the one before (so every state is seen the moment it is reached, even during
// a quick download); when the flow goes quiet the last card leaves. A card whose content changes
// in place (the download's progress) stays put.
import { useEffect, useRef, useState } from "react";
import { isInsideShell } from "../../core/bridge";
import { isCardState, UpdateCard, type CardState } from "./UpdateCard";
import { applyUpdateAndRestart, dismissUpdateCard, useUpdateStore } from "./updateStore";
import type { UpdateState } from "./updateState";
import "./updates.css";

/** How long a card takes to leave (the motion's duration in updates.css). */
export const CARD_EXIT_MS = 220;

/** The gap kept between a card and what is lifted above it. */
const CARD_CLEARANCE_PX = 8;

/**
 * Keeps in the root's `--update-cards-space` how far from the bottom of the window the shown card
 * reaches (0 without one), so that the home navigation lifts its last entry ("Support") above it.
 */
function useReservedSpace() {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!element || typeof ResizeObserver === "undefined") return;
    const root = document.documentElement;
    const update = () => {
      const box = element.getBoundingClientRect();
      const space = box.height > 0 ? Math.ceil(window.innerHeight - box.top + CARD_CLEARANCE_PX) : 0;
      root.style.setProperty("--update-cards-space", `${space}px`);
    };
    const observer = new ResizeObserver(update);
    observer.observe(element);
    window.addEventListener("resize", update);
    update();
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", update);
      root.style.removeProperty("--update-cards-space");
    };
  }, [element]);
  return setElement;
}

interface Shown {
  id: number;
  card: CardState;
  leaving: boolean;
}

function cardOf(state: UpdateState): CardState | null {
  return isCardState(state) ? state : null;
}

/**
 * The cards after the store moved to `state`: the current one updated in place, replaced by the
 * new state's card, or (when nothing is to be shown) leaving.
 */
function follow(cards: Shown[], state: UpdateState, nextId: () => number): Shown[] {
  const next = cardOf(state);
  const current = cards.find((c) => !c.leaving);
  if (current && next && current.card.kind === next.kind) {
    return current.card === next ? cards : cards.map((c) => (c === current ? { ...c, card: next } : c));
  }
  if (next) return [{ id: nextId(), card: next, leaving: false }];
  return current ? cards.map((c) => (c === current ? { ...c, leaving: true } : c)) : cards;
}

export function UpdateCards() {
  const state = useUpdateStore((s) => s.state);
  const applying = useUpdateStore((s) => s.applying);
  const ids = useRef(0);
  const nextId = () => ++ids.current;
  const [cards, setCards] = useState<Shown[]>(() => follow([], state, nextId));
  const reserve = useReservedSpace();

  useEffect(() => setCards((cards) => follow(cards, state, nextId)), [state]);

  const leavingIds = cards
    .filter((c) => c.leaving)
    .map((c) => c.id)
    .join(",");
  useEffect(() => {
    if (!leavingIds) return;
    const gone = new Set(leavingIds.split(",").map(Number));
    const timer = setTimeout(() => setCards((cards) => cards.filter((c) => !gone.has(c.id))), CARD_EXIT_MS);
    return () => clearTimeout(timer);
  }, [leavingIds]);

  if (!isInsideShell()) return null;
  return (
    <div className="update-cards" aria-live="polite" ref={reserve}>
      {cards.map(({ id, card, leaving }) => (
        <UpdateCard
          key={id}
          state={card}
          leaving={leaving}
          applying={applying}
          onRelaunch={() => void applyUpdateAndRestart()}
          onDismiss={dismissUpdateCard}
        />
      ))}
    </div>
  );
}

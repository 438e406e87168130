// Reactions to the shell's menu events. Each event is subscribed once when the signed-in window
// first shows and dropped when it goes away; a subscription that completes after the window went
// away is dropped as soon as it completes. Handlers are read at event time, so the reaction always
// runs the current action rather than the one captured when subscribing.
import { useEffect, useRef } from "react";
import { listen as bridgeListen } from "../../core/bridge";

export const MENU_EVENTS = {
  openKmz: "menu:file/open_kmz",
  about: "menu:help/about",
  documentation: "menu:help/documentation",
  reportIssue: "menu:help/report_issue",
  commandPalette: "menu:view/command_palette",
} as const;

export type MenuReaction = keyof typeof MENU_EVENTS;
export type MenuHandlers = Record<MenuReaction, () => void>;

type Unlisten = () => void;
/** A subscription that may complete at once or later. */
export type ListenFn = (event: string, handler: (payload: unknown) => void) => Unlisten | Promise<Unlisten>;

/**
 * Subscribes each named event to `handlers()[reaction]`; returns the function that drops them all.
 * Failed subscriptions are left out silently: the menu then simply does nothing for that item.
 */
export function subscribeMenuEvents<R extends string = MenuReaction>(
  listen: ListenFn,
  handlers: () => Record<R, () => void>,
  events: Record<R, string> = MENU_EVENTS as Record<string, string>,
): () => void {
  let disposed = false;
  const unlisteners: Unlisten[] = [];
  const settle = (unlisten: Unlisten) => {
    if (disposed) unlisten();
    else unlisteners.push(unlisten);
  };
  for (const reaction of Object.keys(events) as R[]) {
    try {
      const pending = listen(events[reaction], () => handlers()[reaction]());
      if (typeof pending === "function") settle(pending);
      else void pending.then(settle, () => {});
    } catch {
      // Not subscribed; nothing to drop later.
    }
  }
  return () => {
    if (disposed) return;
    disposed = true;
    for (const unlisten of unlisteners.splice(0)) unlisten();
  };
}

/** Subscribes for the component's lifetime (only inside the shell: elsewhere nothing is emitted). */
export function useMenuEvents(handlers: MenuHandlers, listen: ListenFn = bridgeListen): void {
  const current = useRef(handlers);
  current.current = handlers;
  useEffect(() => subscribeMenuEvents(listen, () => current.current), [listen]);
}

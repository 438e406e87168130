// While the signed-in window is shown: one automatic check at once and one every 4 hours, and the
// Help menu's "Check for Updates…". Leaving the window (sign-out) stops both; the next sign-in
// starts a new schedule.
import { useEffect } from "react";
import { isInsideShell, listen as bridgeListen } from "../../core/bridge";
import { subscribeMenuEvents, type ListenFn } from "../keys/menuEvents";
import { checkForUpdates } from "./updateStore";
import { AUTO_CHECK_INTERVAL_MS } from "./updateState";

export const CHECK_FOR_UPDATES_EVENT = "menu:help/check_for_updates";

export function useUpdateSchedule(listen: ListenFn = bridgeListen): void {
  useEffect(() => {
    if (!isInsideShell()) return;
    void checkForUpdates(false);
    const timer = setInterval(() => void checkForUpdates(false), AUTO_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (!isInsideShell()) return;
    return subscribeMenuEvents(listen, () => ({ check: () => void checkForUpdates(true) }), {
      check: CHECK_FOR_UPDATES_EVENT,
    });
  }, [listen]);
}

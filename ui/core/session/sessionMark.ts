// Each signed-in session is told apart from the next: work started in one session (opening or
// importing a project) asks, once it resolves, whether that session still stands before it
// touches tabs, the cache or dialogs. Sign-out and session expiry end the session.
let current = 0;

export interface SessionMark {
  /** True while the session in which the mark was taken has not ended. */
  stands(): boolean;
}

/** A mark of the session in force now. */
export function markSession(): SessionMark {
  const taken = current;
  return { stands: () => taken === current };
}

/** Ends the session in force: every mark taken so far stops standing. */
export function endSession(): void {
  current += 1;
}

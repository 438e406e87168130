// The run states the client knows; the wire keeps them open text.
export const KNOWN_RUN_STATES = ["QUEUED", "RUNNING", "DONE", "FAILED", "CANCELLED"] as const;
export type KnownRunState = (typeof KNOWN_RUN_STATES)[number];

/** "QUEUED" and "RUNNING" are active; every other text is final. */
export function isActiveRunState(status: string): boolean {
  return status === "QUEUED" || status === "RUNNING";
}

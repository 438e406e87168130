// The states of the update flow, one per window, and its timings.

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "available"; version: string; notes: string | null }
  | { kind: "downloading"; bytesDone: number; bytesTotal: number }
  | { kind: "ready"; version: string }
  | { kind: "up-to-date"; version: string; at: number }
  | { kind: "error"; message: string; at: number };

export type UpdateKind = UpdateState["kind"];

/** Automatic checks run every 4 hours while the signed-in window is shown. */
export const AUTO_CHECK_INTERVAL_MS = 14_400_000;
/** After a failure the automatic checks stay silent for 24 hours (a manual check always runs). */
export const FAILURE_SUPPRESSION_MS = 86_400_000;
/** The "up to date" card closes by itself after this long. */
export const UP_TO_DATE_CLOSE_MS = 4000;

/** A check or a download is under way, or an update is staged: a new check does nothing. */
export function isBusy(state: UpdateState): boolean {
  return (
    state.kind === "checking" || state.kind === "available" || state.kind === "downloading" || state.kind === "ready"
  );
}

/** The version the page was built with, the same as the shell's. */
export function runningVersion(): string {
  return __TESSARAY_SETTINGS__.version;
}

// The texts the run control, the canvas overlay and the run lists show for runs and their slices.
import type { RunDetail, RunSlice, RunSummary } from "../../core/schemas/projects";
import { KNOWN_RUN_STATES } from "../../core/schemas/runStates";
import { compactAge } from "../home/format";

const plural = (n: number) => (n === 1 ? "boundary" : "boundaries");

/** A timestamp in milliseconds, or null when missing or unreadable. */
export function timeOf(text: string | null | undefined): number | null {
  if (!text) return null;
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t;
}

/** A run's age in the Runs tab: the compact age, or nothing when its creation time cannot be read. */
export function runAgeText(createdAt: string | null | undefined, now: number): string {
  return timeOf(createdAt) === null ? "" : compactAge(createdAt, now);
}

/** A span in seconds: "{s}s" below a minute, else "{m}m" or "{m}m {s}s". */
export function spanText(ms: number): string {
  const total = Math.max(0, Math.round(ms / 1000));
  if (total < 60) return `${total}s`;
  const m = Math.floor(total / 60);
  const s = total % 60;
  return s === 0 ? `${m}m` : `${m}m ${s}s`;
}

const doneCount = (slices: readonly RunSlice[]) => slices.filter((s) => s.status === "DONE").length;
export const allSlicesDone = (slices: readonly RunSlice[]) =>
  slices.length > 0 && slices.every((s) => s.status === "DONE");

/** The canvas overlay's text while a run is in progress or its result loads. */
export function progressText(run: Pick<RunDetail, "status" | "slices"> | null | undefined): string {
  if (run?.status === "DONE") return "Loading layout…";
  const slices = run?.slices ?? [];
  if (allSlicesDone(slices)) return "Stitching results…";
  if (slices.length > 0) return `Computing — ${doneCount(slices)} of ${slices.length} done`;
  return "Queued…";
}

/** The run control's line while the selected run is active. */
export function activeRunLine(slices: readonly RunSlice[]): string {
  if (allSlicesDone(slices)) return "Stitching results…";
  return `Generating layout — ${doneCount(slices)} of ${slices.length} ${plural(slices.length)} done`;
}

/** From the earliest slice start to the latest slice end; null without a readable start or end. */
export function batchDuration(slices: readonly RunSlice[]): number | null {
  const starts = slices.map((s) => timeOf(s.startedAt)).filter((t): t is number => t !== null);
  const ends = slices.map((s) => timeOf(s.completedAt)).filter((t): t is number => t !== null);
  if (starts.length === 0 || ends.length === 0) return null;
  return Math.max(...ends) - Math.min(...starts);
}

/** The summary line of a final run, or null for a state that has none. */
export function finalRunLine(run: Pick<RunDetail, "status" | "slices" | "failureReason">): string | null {
  const total = run.slices.length;
  const done = doneCount(run.slices);
  const failed = run.slices.filter((s) => s.status === "FAILED").length;
  const batch = batchDuration(run.slices);
  const inBatch = batch === null ? "" : ` in ${spanText(batch)}`;
  switch (run.status) {
    case "DONE":
      return failed === 0
        ? `All ${total} ${plural(total)} done${inBatch}`
        : `${done} of ${total} done${inBatch} — ${failed} failed`;
    case "CANCELLED":
      return `Cancelled — ${done} of ${total} done before stop`;
    case "FAILED":
      return run.failureReason ? `Layout failed — ${run.failureReason}` : "Layout failed";
    default:
      return null;
  }
}

/** Whether the summary line comes with the toggle that shows the final slice list. */
export function hasRunDetails(run: Pick<RunDetail, "status" | "slices">): boolean {
  return (
    run.status === "CANCELLED" ||
    run.status === "FAILED" ||
    (run.status === "DONE" && run.slices.some((s) => s.status === "FAILED"))
  );
}

export type SliceIcon = "queued" | "running" | "done" | "failed" | "cancelled";

export interface SliceRow {
  label: string;
  icon: SliceIcon;
  text: string;
}

/**
 * One row of the slice list. `final` is the list of a run that ended without finishing, where a
 * slice still running was cut off.
 */
export function sliceRow(slice: RunSlice, now: number, final: boolean): SliceRow {
  const label = `Plot ${slice.plotIndex + 1}`;
  const start = timeOf(slice.startedAt);
  const end = timeOf(slice.completedAt);
  switch (slice.status) {
    case "QUEUED":
      return { label, icon: "queued", text: "queued" };
    case "CANCELLED":
      return { label, icon: "cancelled", text: "skipped" };
    case "FAILED":
      return { label, icon: "failed", text: "failed" };
    case "RUNNING":
      if (final) return { label, icon: "cancelled", text: "interrupted" };
      return { label, icon: "running", text: start === null ? "running" : `running (${spanText(now - start)})` };
    case "DONE":
      return { label, icon: "done", text: start !== null && end !== null ? `done (${spanText(end - start)})` : "done" };
    default:
      return { label, icon: "running", text: slice.status.toLowerCase() };
  }
}

/** The multi-plot cable-calculation estimate. */
export function cableCalcEstimate(boundaries: number): string {
  if (boundaries <= 2) return "Estimated 1–2 min.";
  if (boundaries <= 4) return "Estimated 2–4 min.";
  if (boundaries <= 6) return "Estimated 3–8 min.";
  return "Estimated 5+ min.";
}

/** A status as the run switcher and the Runs tab show it: upper case, unknown texts as RUNNING. */
export function displayStatus(status: string): string {
  const upper = status.toUpperCase();
  return (KNOWN_RUN_STATES as readonly string[]).includes(upper) ? upper : "RUNNING";
}

/**
 * Run numbers: the service's numbers when every run has one of at least 1, otherwise 1, 2, … in
 * ascending creation order.
 */
export function runNumbers(runs: readonly Pick<RunSummary, "id" | "number" | "createdAt">[]): Map<string, number> {
  const numbers = new Map<string, number>();
  if (runs.every((r) => typeof r.number === "number" && r.number >= 1)) {
    for (const r of runs) numbers.set(r.id, r.number!);
    return numbers;
  }
  [...runs]
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0))
    .forEach((r, i) => numbers.set(r.id, i + 1));
  return numbers;
}

/** A run's duration in the Runs tab, "{m}m {ss}s", or "—" when a needed time is missing. */
export function runDurationText(
  run: Pick<RunSummary, "status" | "createdAt" | "allSlicesCompletedAt" | "cancelledAt" | "failedAt">,
  now: number,
): string {
  const start = timeOf(run.createdAt);
  const shown = displayStatus(run.status);
  const end =
    shown === "DONE"
      ? timeOf(run.allSlicesCompletedAt)
      : shown === "CANCELLED"
        ? timeOf(run.cancelledAt)
        : shown === "FAILED"
          ? timeOf(run.failedAt)
          : now;
  if (start === null || end === null) return "—";
  const total = Math.max(0, Math.floor((end - start) / 1000));
  return `${Math.floor(total / 60)}m ${String(total % 60).padStart(2, "0")}s`;
}

// Times and polling of the cached reads.
import { isActiveRunState } from "../schemas/runStates";
import type { RunDetail } from "../schemas/projects";

export const SECOND = 1000;
export const MINUTE = 60 * SECOND;

export const times = {
  projects: 30 * SECOND,
  project: 30 * SECOND,
  resultFresh: 30 * MINUTE,
  resultKept: 60 * MINUTE,
  hardware: 5 * MINUTE,
  supportFresh: 10 * SECOND,
  supportPoll: 30 * SECOND,
  unreadFresh: 30 * SECOND,
  unreadPoll: 60 * SECOND,
  runActiveFresh: 1 * SECOND,
  runFinalFresh: 2 * MINUTE,
};

export const RUN_RETRY_LIMIT = 3;
export const RESULT_RETRY_LIMIT = 2;

/** A run is fresh for 1 s while active or not loaded yet, for 2 min once in any other state. */
export function runStaleTime(run: RunDetail | undefined): number {
  return !run || isActiveRunState(run.status) ? times.runActiveFresh : times.runFinalFresh;
}

/** The base polling interval of an active run: 1 s while its finished slices are being joined, else 3 s. */
export function runPollBase(run: RunDetail): number {
  const joining = run.slices.length > 0 && run.slices.every((slice) => slice.status === "DONE");
  return joining ? 1000 : 3000;
}

/** A polling interval: the base plus a random 0–10 % of it, drawn anew for every wait. */
export function jittered(base: number, random: () => number = Math.random): number {
  return base + random() * 0.1 * base;
}

/** What a polling interval is drawn for: one cached read, known by the times of its last answers. */
export interface PolledRead {
  state: { dataUpdatedAt: number; errorUpdatedAt: number };
}

const drawnIntervals = new WeakMap<PolledRead, { answeredAt: number; interval: number }>();

/**
 * A jittered interval drawn once per answer of the read: asking again before the next answer gives
 * the same interval. The cache asks at every render of a view that uses the read, and a new value
 * restarts its timer, so a value drawn per question would let frequent renders put polling off.
 */
export function jitteredPerAnswer(read: PolledRead, base: number, random: () => number = Math.random): number {
  const answeredAt = Math.max(read.state.dataUpdatedAt, read.state.errorUpdatedAt);
  const last = drawnIntervals.get(read);
  if (last && last.answeredAt === answeredAt) return last.interval;
  const interval = jittered(base, random);
  drawnIntervals.set(read, { answeredAt, interval });
  return interval;
}

/**
 * The next polling interval of the run read, with 0–10 % jitter drawn anew after every fetch; false
 * stops polling (an error, no data yet, or a state that is neither "QUEUED" nor "RUNNING"). Given
 * the cached read, the interval is drawn once per answer (see `jitteredPerAnswer`).
 */
export function runPollInterval(
  run: RunDetail | undefined,
  inError: boolean,
  random: () => number = Math.random,
  read?: PolledRead,
): number | false {
  if (inError || !run || !isActiveRunState(run.status)) return false;
  const base = runPollBase(run);
  return read ? jitteredPerAnswer(read, base, random) : jittered(base, random);
}

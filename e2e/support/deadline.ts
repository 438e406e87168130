// Bounded waits for end-to-end suites: every step that waits on a browser, a process or a port
// gives up after a short time with a message naming the step, instead of holding the suite until
// vitest's own time-out says only that "the test timed out".

/** The time one browser step (navigation, click, fill, wait, close) may take. */
export const STEP_MS = 30_000;

/** The time a process (tessaray, tessaray-cloud, a build) may take to start or to stop. */
export const PROCESS_MS = 30_000;

/** Settles as `work` does, or fails after `ms` with "<what> did not finish within N s". */
export function within<T>(what: string, ms: number, work: Promise<T>): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const expired = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what} did not finish within ${ms / 1000} s`)), ms);
  });
  return Promise.race([work, expired]).finally(() => clearTimeout(timer));
}

/** fetch() that gives up after `ms` with "<METHOD> <url> got no answer within N s". */
export async function fetchWithin(url: string, init: RequestInit = {}, ms = STEP_MS): Promise<Response> {
  try {
    return await fetch(url, { ...init, signal: AbortSignal.timeout(ms) });
  } catch (err) {
    if ((err as Error).name !== "TimeoutError") throw err;
    throw new Error(`${init.method ?? "GET"} ${url} got no answer within ${ms / 1000} s`);
  }
}

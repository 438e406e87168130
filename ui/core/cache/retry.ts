// Retry rules of the cache: reads retried by status with exponential back-off, and the create-run
// change, retried with one idempotency key.
import { ApiError, S3DownloadError } from "../api/errors";

function statusOf(error: unknown): number | undefined {
  if (error instanceof ApiError || error instanceof S3DownloadError) return error.status;
  return undefined;
}

/**
 * Whether a failed read may be retried (`failureCount` retries made so far, `limit` allowed). A 4xx
 * answer is final. A failure without an answer (status 0: no connection, the time-out) is retried
 * only by reads that ask for it (`retryNoAnswer`).
 */
export function shouldRetryQuery(failureCount: number, error: unknown, limit: number, retryNoAnswer = false): boolean {
  const status = statusOf(error);
  if (status === 0 && !retryNoAnswer) return false;
  if (status !== undefined && status >= 400 && status <= 499) return false;
  return failureCount < limit;
}

/** Wait before retry k (0-based): 1 s, 2 s, 4 s … at most 30 s. */
export function queryRetryDelay(retryIndex: number): number {
  return Math.min(1000 * 2 ** retryIndex, 30000);
}

export function queryRetry(limit: number, retryNoAnswer = false) {
  return {
    retry: (failureCount: number, error: unknown) => shouldRetryQuery(failureCount, error, limit, retryNoAnswer),
    retryDelay: (retryIndex: number) => queryRetryDelay(retryIndex),
  };
}

export const CREATE_RUN_ATTEMPTS = 3;

export function createRunRetryable(error: unknown): boolean {
  if (!(error instanceof ApiError)) return false;
  const s = error.status;
  return s === 0 || s === 409 || (s >= 500 && s <= 599);
}

/** Wait before attempt k + 1 of the create-run: 200 ms, then 400 ms. */
export function createRunRetryDelay(k: number): number {
  return Math.min(200 * 2 ** k, 2000);
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Runs the create-run request up to three times. The idempotency key is made once by the caller
 * and given to every attempt, so the service answers the same run however often it is asked.
 */
export async function withCreateRunRetry<T>(attempt: () => Promise<T>): Promise<T> {
  for (let k = 0; ; k++) {
    try {
      return await attempt();
    } catch (err) {
      if (k + 1 >= CREATE_RUN_ATTEMPTS || !createRunRetryable(err)) throw err;
      await sleep(createRunRetryDelay(k));
    }
  }
}

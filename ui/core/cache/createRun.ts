// Creating a run: one client-made idempotency key for every attempt, retried by the create-run rule.
// The name's timestamp is taken afresh at each attempt.
import type { ApiClient } from "../api/client";
import { withCreateRunRetry } from "./retry";

export function runName(now: Date = new Date()): string {
  return `Layout @ ${now.toISOString()}`;
}

export function createRunWithRetry(
  client: ApiClient,
  token: string,
  projectId: string,
  params: unknown,
  idempotencyKey: string = crypto.randomUUID(),
  nameForAttempt: () => string = () => runName(),
) {
  return withCreateRunRetry(() =>
    client.createRunV2(token, projectId, { name: nameForAttempt(), params, inputsSnapshot: params, idempotencyKey }),
  );
}

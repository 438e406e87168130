// Loads the lazily imported schema modules up front, so tests on fake timers see no import delay.
import { beforeAll } from "vitest";
import { loadWire } from "../api/client";
import { loadEnvelopes } from "../api/transport";

beforeAll(async () => {
  await Promise.all([loadWire(), loadEnvelopes()]);
});

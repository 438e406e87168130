// Building blocks shared by every wire record of the cloud API.
import { z } from "zod";

/** A non-empty opaque text. */
export const id = z.string().min(1, "must be a non-empty id");

export const nonEmptyText = z.string().min(1, "must not be empty");

/** A text that parses as an absolute URL. */
export const url = z.string().refine((s) => {
  try {
    new URL(s);
    return true;
  } catch {
    return false;
  }
}, "must be an absolute URL");

/** A lower-case hexadecimal SHA-256. */
export const digest = z.string().regex(/^[0-9a-f]{64}$/, "must be 64 lowercase hex chars");

/** A text that is not checked further. */
export const timestamp = z.string();

// Date and time in UTC with a final "Z"; seconds and their fraction may be left out.
const UTC_TIMESTAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?Z$/;

function isUtcTimestamp(s: string): boolean {
  const m = UTC_TIMESTAMP.exec(s);
  if (!m) return false;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map((v) => (v === undefined ? 0 : Number(v)));
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
  const daysInMonth = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return day >= 1 && day <= daysInMonth;
}

export const utcTimestamp = z.string().refine(isUtcTimestamp, "must be an ISO-8601 UTC timestamp ending in Z");

/** Any JSON value; a missing field is accepted too. */
export const anyJson = z.unknown().optional();

export const nonNegativeInt = z.number().int().min(0);
export const positiveInt = z.number().int().min(1);

/** A point: longitude then latitude. */
export const point = z.tuple([z.number(), z.number()]);
export const ring = z.array(point);

/** A run or slice state: open text on the wire. */
export const runState = z.string().min(1, "must be a non-empty state");

export { isActiveRunState, KNOWN_RUN_STATES, type KnownRunState } from "./runStates";

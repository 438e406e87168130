// The success and error envelopes of the cloud API.
import { z } from "zod";

export const ERROR_CODES = [
  "UNAUTHORIZED",
  "VALIDATION_ERROR",
  "CONFLICT",
  "NOT_FOUND",
  "S3_NOT_CONFIGURED",
  "INVALID_KMZ",
  "KMZ_VALIDATION_FAILED",
  "INTERNAL_SERVER_ERROR",
] as const;
export type ApiErrorCode = (typeof ERROR_CODES)[number];

export const strictErrorEnvelope = z.object({
  success: z.literal(false),
  error: z.object({
    code: z.enum(ERROR_CODES),
    message: z.string(),
    details: z.unknown().optional(),
  }),
});

export const lenientErrorEnvelope = z.object({
  error: z.object({
    message: z.string(),
    code: z.string().optional(),
  }),
});

export function successEnvelope<T extends z.ZodType>(data: T) {
  return z.object({ success: z.literal(true), data });
}

/** One finding of a "KMZ_VALIDATION_FAILED" answer. */
export interface KmzValidationFailure {
  code: string;
  message: string;
  details?: Record<string, unknown>;
}

/** Reads the findings of a "KMZ_VALIDATION_FAILED" error body; a finding whose code is not text gets a stand-in code. */
export function kmzValidationFailures(body: unknown): KmzValidationFailure[] {
  const parsed = strictErrorEnvelope.safeParse(body);
  if (!parsed.success) return [];
  const details = parsed.data.error.details as { failures?: unknown } | undefined;
  if (!details || !Array.isArray(details.failures)) return [];
  return details.failures.map((raw) => {
    const f = (raw ?? {}) as Record<string, unknown>;
    const failure: KmzValidationFailure = {
      code: typeof f.code === "string" ? f.code : "UNKNOWN_VALIDATION_ERROR",
      message: typeof f.message === "string" ? f.message : "",
    };
    if (f.details && typeof f.details === "object" && !Array.isArray(f.details)) {
      failure.details = f.details as Record<string, unknown>;
    }
    return failure;
  });
}

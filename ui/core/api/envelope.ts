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

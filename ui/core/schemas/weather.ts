// The hourly weather file attached to a project.
import { z } from "zod";
import { digest, nonEmptyText, nonNegativeInt, url, utcTimestamp } from "./common";

export const WeatherCsv = z.object({
  blobUrl: nonEmptyText,
  fileName: nonEmptyText,
  sha256: digest,
  fileSize: nonNegativeInt,
  parsedAt: utcTimestamp,
  nHours: nonNegativeInt,
  hasGti: z.boolean(),
  hasTemp: z.boolean(),
  annualGhiKwhM2: z.number(),
  annualGtiKwhM2: z.number().nullable(),
  annualAvgTempC: z.number().nullable(),
  fileType: z.enum(["generic", "pvgis_seriescalc", "pvgis_tmy"]),
});
export type WeatherCsv = z.infer<typeof WeatherCsv>;

export const WeatherCsvDownload = z.object({
  url,
  expiresAt: utcTimestamp,
  fileName: nonEmptyText,
});
export type WeatherCsvDownload = z.infer<typeof WeatherCsvDownload>;

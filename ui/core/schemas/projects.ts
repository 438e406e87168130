// Projects, their parsed KMZ geometry, and layout runs.
import { z } from "zod";
import {
  anyJson,
  digest,
  id,
  nonEmptyText,
  nonNegativeInt,
  point,
  positiveInt,
  ring,
  runState,
  timestamp,
  url,
  utcTimestamp,
} from "./common";
import { WeatherCsv } from "./weather";

export const SignedUpload = z.object({
  uploadUrl: url,
  blobUrl: z.string(),
  expiresAt: utcTimestamp,
});
export type SignedUpload = z.infer<typeof SignedUpload>;

export const BoundaryGeometry = z.discriminatedUnion("type", [
  z.object({ type: z.literal("Polygon"), coordinates: z.array(ring) }),
  z.object({ type: z.literal("MultiPolygon"), coordinates: z.array(z.array(ring)) }),
]);
export type BoundaryGeometry = z.infer<typeof BoundaryGeometry>;

export const ParsedBoundary = z.object({
  name: z.string(),
  coords: ring,
  obstacles: z.array(ring),
  water_obstacles: z.array(ring),
  line_obstructions: z.array(z.array(point)),
});
export type ParsedBoundary = z.infer<typeof ParsedBoundary>;

export const ParsedKmz = z.object({
  boundaries: z.array(ParsedBoundary),
  centroid_lat: z.number(),
  centroid_lon: z.number(),
});
export type ParsedKmz = z.infer<typeof ParsedKmz>;

export const RunSummary = z.object({
  id,
  name: z.string(),
  params: anyJson,
  createdAt: timestamp,
  status: runState,
  allSlicesCompletedAt: timestamp.nullish(),
  cancelledAt: timestamp.nullish(),
  failedAt: timestamp.nullish(),
  thumbnailBlobUrl: url.nullish(),
  number: positiveInt.optional(),
});
export type RunSummary = z.infer<typeof RunSummary>;

export const Project = z.object({
  id,
  userId: id,
  name: z.string(),
  kmzBlobUrl: nonEmptyText,
  kmzSha256: digest,
  edits: anyJson,
  createdAt: timestamp,
  updatedAt: timestamp,
  deletedAt: timestamp.nullable(),
  parsedKmz: ParsedKmz.nullable(),
  weatherCsv: WeatherCsv.nullish(),
});
export type Project = z.infer<typeof Project>;

export const ProjectDetail = Project.extend({
  kmzDownloadUrl: url.nullable(),
  runs: z.array(RunSummary),
});
export type ProjectDetail = z.infer<typeof ProjectDetail>;

const count = nonNegativeInt.nullish();

export const ProjectSummary = z.object({
  id,
  name: z.string(),
  kmzBlobUrl: nonEmptyText,
  kmzSha256: digest,
  createdAt: timestamp,
  updatedAt: timestamp,
  runsCount: nonNegativeInt,
  lastRunAt: timestamp.nullable(),
  mostRecentRunThumbnailBlobUrl: url.nullable(),
  boundaryGeojson: BoundaryGeometry.nullable(),
  boundariesCount: count,
  obstaclesCount: count,
  watersCount: count,
  lineObstructionsCount: count,
});
export type ProjectSummary = z.infer<typeof ProjectSummary>;

export const RunSlice = z.object({
  id,
  plotIndex: nonNegativeInt,
  status: runState,
  thumbnailBlobUrl: z.string().nullable(),
  startedAt: timestamp.nullable(),
  completedAt: timestamp.nullable(),
});
export type RunSlice = z.infer<typeof RunSlice>;

export const RUN_EXPORT_KINDS = ["dxf", "pdf", "kmz", "energy_15min_csv"] as const;

export const RunExport = z.object({
  kind: z.enum(RUN_EXPORT_KINDS),
  url,
  contentType: z.string(),
  sizeBytes: nonNegativeInt,
});
export type RunExport = z.infer<typeof RunExport>;

export const QUANTITY_EXPORT_KINDS = ["quantities_xlsx", "quantities_csv"] as const;

/** One file of the run's bill of quantities, listed apart from `exportsBlobUrls`. */
export const QuantityExport = RunExport.extend({ kind: z.enum(QUANTITY_EXPORT_KINDS) });
export type QuantityExport = z.infer<typeof QuantityExport>;

/**
 * The bill of quantities' files: optional (older services send none), and an entry this client
 * cannot read is left out rather than failing the whole run.
 */
const quantityExports = z
  .array(z.unknown())
  .transform((list) =>
    list.flatMap((entry) => {
      const parsed = QuantityExport.safeParse(entry);
      return parsed.success ? [parsed.data] : [];
    }),
  )
  .optional();

export const Run = z.object({
  id,
  projectId: id,
  name: z.string(),
  params: anyJson,
  inputsSnapshot: anyJson,
  createdAt: timestamp,
  deletedAt: timestamp.nullable(),
  status: runState,
  cancelledAt: timestamp.nullable(),
  failedAt: timestamp.nullable(),
  failureReason: z.string().nullable(),
  allSlicesCompletedAt: timestamp.nullish(),
});
export type Run = z.infer<typeof Run>;

/** The figures of one finished variant of a sweep. Energy figures are null without an energy step. */
export const VariantFigures = z.object({
  mwpDc: z.number(),
  mwAc: z.number(),
  tables: z.number(),
  gcr: z.number(),
  year1EnergyKwh: z.number().nullable(),
  specificYieldKwhPerKwp: z.number().nullable(),
  performanceRatio: z.number().nullable(),
  dcCableM: z.number(),
  acCableM: z.number(),
});
export type VariantFigures = z.infer<typeof VariantFigures>;

/** One variant of a sweep run: the values it varies, its state, and its figures once done. */
export const RunVariant = z.object({
  index: nonNegativeInt,
  values: z.record(z.string(), z.union([z.number(), z.string(), z.boolean(), z.null()])),
  status: z.string(),
  figures: VariantFigures.nullable(),
});
export type RunVariant = z.infer<typeof RunVariant>;

/**
 * The variants of a sweep run: absent on plain runs (and from older services); an entry this client
 * cannot read is left out rather than failing the whole run, and a member that is no list counts as
 * absent.
 */
const runVariants = z
  .unknown()
  .transform((value) =>
    Array.isArray(value)
      ? value.flatMap((entry) => {
          const parsed = RunVariant.safeParse(entry);
          return parsed.success ? [parsed.data] : [];
        })
      : undefined,
  )
  .optional();

export const RunDetail = Run.extend({
  layoutResultBlobUrl: url.nullable(),
  energyResultBlobUrl: url.nullable(),
  exportsBlobUrls: z.array(RunExport),
  quantityExportsBlobUrls: quantityExports,
  thumbnailBlobUrl: url.nullable(),
  slices: z.array(RunSlice),
  weatherCsvDownloadUrl: url.nullish(),
  number: positiveInt.optional(),
  variants: runVariants,
});
export type RunDetail = z.infer<typeof RunDetail>;

export const RunResultUpload = z.object({
  uploadUrl: url,
  blobUrl: nonEmptyText,
  expiresAt: utcTimestamp,
  type: z.enum(["layout", "energy"]),
});
export type RunResultUpload = z.infer<typeof RunResultUpload>;

export const CreatedRun = z.object({ run: Run, upload: RunResultUpload });
export type CreatedRun = z.infer<typeof CreatedRun>;

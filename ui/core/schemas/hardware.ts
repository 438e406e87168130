// Module and inverter parameter files of the resource library.
import { z } from "zod";
import { digest, id, timestamp, url } from "./common";

const provenance = z.enum(["SYSTEM", "USER"]);
const parseStatus = z.enum(["OK", "PARTIAL", "FAILED"]);
const topology = z.enum(["STRING", "CENTRAL", "MICRO"]);
const nullableNumber = z.number().nullable();
const nullableInt = z.number().int().nullable();

const hardwareFileFields = {
  id,
  provenance,
  ownerUserId: z.string().nullable(),
  originalFileName: z.string(),
  displayName: z.string().nullable(),
  fileSize: z.number().int().min(0),
  fileSha256: digest,
  parseStatus,
  parseError: z.string().nullable(),
  manufacturer: z.string(),
  model: z.string(),
};

export const ModuleFile = z.object({
  ...hardwareFileFields,
  pnomWp: z.number(),
  widthM: nullableNumber,
  heightM: nullableNumber,
  weightKg: nullableNumber,
  cellCount: nullableInt,
  technology: z.string().nullable(),
  muPmppPctPerC: nullableNumber,
  iscA: nullableNumber,
  vocV: nullableNumber,
  impA: nullableNumber,
  vmpV: nullableNumber,
  isBifacial: z.boolean(),
  bifacialityFactor: nullableNumber,
  vMaxIecV: nullableInt,
  yearBegin: nullableInt,
  createdAt: timestamp,
  updatedAt: timestamp,
  downloadUrl: url.nullable(),
});
export type ModuleFile = z.infer<typeof ModuleFile>;

export const InverterFile = z.object({
  ...hardwareFileFields,
  pnomConvKw: z.number(),
  pmaxOutKw: nullableNumber,
  efficiencyEuroPct: nullableNumber,
  efficiencyMaxPct: nullableNumber,
  vNomAcV: nullableNumber,
  vmppMinV: nullableNumber,
  vmppMaxV: nullableNumber,
  inomAcA: nullableNumber,
  imaxAcA: nullableNumber,
  phases: z.string().nullable(),
  hasIsolationTransformer: z.boolean(),
  topology,
  yearBegin: nullableInt,
  createdAt: timestamp,
  updatedAt: timestamp,
  downloadUrl: url.nullable(),
});
export type InverterFile = z.infer<typeof InverterFile>;

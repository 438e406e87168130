// Library records for tests.
import type { InverterFile, ModuleFile } from "../core/schemas/hardware";

const common = {
  ownerUserId: "u1",
  displayName: null,
  fileSize: 1200,
  fileSha256: "a".repeat(64),
  parseStatus: "OK" as const,
  parseError: null,
  yearBegin: 2024,
  updatedAt: "2026-01-01T00:00:00Z",
  downloadUrl: "http://store/file",
};

export function moduleFile(over: Partial<ModuleFile> = {}): ModuleFile {
  return {
    ...common,
    id: "m1",
    provenance: "USER",
    originalFileName: "module.PAN",
    createdAt: "2026-01-01T00:00:00Z",
    manufacturer: "Sunward Test",
    model: "SW-580-BG",
    pnomWp: 580,
    widthM: 1.134,
    heightM: 2.382,
    weightKg: 32.5,
    cellCount: 72,
    technology: "mtSiMono",
    muPmppPctPerC: -0.29,
    iscA: 14.02,
    vocV: 52.1,
    impA: 13.27,
    vmpV: 43.71,
    isBifacial: true,
    bifacialityFactor: 0.8,
    vMaxIecV: 1500,
    ...over,
  };
}

export function inverterFile(over: Partial<InverterFile> = {}): InverterFile {
  return {
    ...common,
    id: "i1",
    provenance: "USER",
    originalFileName: "inverter.OND",
    createdAt: "2026-01-01T00:00:00Z",
    manufacturer: "Inverta Test",
    model: "IT-320K-HV",
    pnomConvKw: 320,
    pmaxOutKw: 352,
    efficiencyEuroPct: 98.8,
    efficiencyMaxPct: 99.01,
    vNomAcV: 800,
    vmppMinV: 500,
    vmppMaxV: 1500,
    inomAcA: 230.9,
    imaxAcA: 254,
    phases: "Tri",
    hasIsolationTransformer: false,
    topology: "STRING",
    ...over,
  };
}

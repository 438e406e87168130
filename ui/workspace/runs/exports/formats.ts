// The export formats the client knows, in the order it lists them.
import type { QuantityExport, RunDetail, RunExport } from "../../../core/schemas/projects";

export type ExportKind = RunExport["kind"] | QuantityExport["kind"];

export interface ExportFormat {
  kind: ExportKind;
  label: string;
  extension: string;
  filter: { name: string; extensions: string[] };
  description: string;
}

export const EXPORT_FORMATS: readonly ExportFormat[] = [
  {
    kind: "kmz",
    label: "KMZ",
    extension: "kmz",
    filter: { name: "Google Earth", extensions: ["kmz"] },
    description: "Google Earth bundle. Boundaries, tables, ICRs, cables — viewable in Earth or any KML-aware tool.",
  },
  {
    kind: "pdf",
    label: "PDF",
    extension: "pdf",
    filter: { name: "PDF", extensions: ["pdf"] },
    description: "Plan-view PDF with summary stats, layout, and metadata block. Ready for stakeholder review.",
  },
  {
    kind: "dxf",
    label: "DXF",
    extension: "dxf",
    filter: { name: "AutoCAD", extensions: ["dxf"] },
    description: "AutoCAD-compatible drawing. Open in any CAD tool for further detailing or stamping.",
  },
  {
    kind: "energy_15min_csv",
    label: "15-min energy CSV",
    extension: "csv",
    filter: { name: "CSV", extensions: ["csv"] },
    description:
      "15-minute energy time series. DateTime · GHI · GTI · energy per row. For grid-tie and battery-sizing studies.",
  },
  {
    kind: "quantities_xlsx",
    label: "Bill of quantities (XLSX)",
    extension: "xlsx",
    filter: { name: "Excel workbook", extensions: ["xlsx"] },
    description:
      "Workbook with a sheet for the plant and one per plot: modules, tables, piles, cables, inverters, fence, road, areas.",
  },
  {
    kind: "quantities_csv",
    label: "Bill of quantities (CSV)",
    extension: "csv",
    filter: { name: "CSV", extensions: ["csv"] },
    description: "The bill of quantities as CSV, one row per plot and figure. For scripts and spreadsheets.",
  },
];

/** Formats listed only when the run offers them; the others always have a row. */
export const OPTIONAL_FORMATS: ReadonlySet<ExportKind> = new Set<ExportKind>([
  "energy_15min_csv",
  "quantities_xlsx",
  "quantities_csv",
]);

/** Every file the run offers: its exports and, when the service lists them, the bill of quantities. */
export function offeredExports(run: RunDetail): (RunExport | QuantityExport)[] {
  return [...run.exportsBlobUrls, ...(run.quantityExportsBlobUrls ?? [])];
}

export function formatOf(kind: ExportKind): ExportFormat {
  return EXPORT_FORMATS.find((f) => f.kind === kind)!;
}

/** A file size: bytes below 1 KiB, then kB and MB with one decimal. */
export function sizeText(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined) return "—";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} kB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

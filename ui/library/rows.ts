// Sorting, searching and paging of the library tables.
import type { InverterFile, ModuleFile } from "../core/schemas/hardware";

export type HardwareFile = ModuleFile | InverterFile;
export const PAGE_SIZE = 10;

/** A column's sort key of a row; null sorts after every value in both directions. */
export type SortKey<T> = (row: T) => number | string | null;

/** The user's order, or null for the initial one (newest first, no column marked). */
export type SortOrder = { column: string; direction: "asc" | "desc" } | null;

export const moduleSortKeys: Record<string, SortKey<ModuleFile>> = {
  model: (m) => m.model.toLowerCase(),
  pnom: (m) => m.pnomWp,
  // Bifacial files by their factor (1 when unknown), monofacial ones as 0.
  bifacial: (m) => (m.isBifacial ? (m.bifacialityFactor ?? 1) : 0),
};

export const inverterSortKeys: Record<string, SortKey<InverterFile>> = {
  model: (i) => i.model.toLowerCase(),
  pnom: (i) => i.pnomConvKw,
  topology: (i) => i.topology,
  efficiency: (i) => i.efficiencyEuroPct,
};

function compare(a: number | string, b: number | string): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return String(a) < String(b) ? -1 : String(a) > String(b) ? 1 : 0;
}

/** A sorted copy: by the column when one is chosen, else by `createdAt`, newest first. */
export function sortFiles<T extends HardwareFile>(
  rows: readonly T[],
  order: SortOrder,
  keys: Record<string, SortKey<T>>,
): T[] {
  const key = order ? keys[order.column] : undefined;
  if (!order || !key) return rows.slice().sort((a, b) => compare(Date.parse(b.createdAt), Date.parse(a.createdAt)));
  const sign = order.direction === "asc" ? 1 : -1;
  const keyed = rows.map((row) => ({ row, value: key(row) }));
  keyed.sort((x, y) => {
    if (x.value === null || y.value === null) return x.value === null ? (y.value === null ? 0 : 1) : -1;
    return sign * compare(x.value, y.value);
  });
  return keyed.map((k) => k.row);
}

/** A heading click: the sorted column flips, another column sorts ascending. */
export function nextSort(current: SortOrder, column: string): SortOrder {
  if (current?.column === column) return { column, direction: current.direction === "asc" ? "desc" : "asc" };
  return { column, direction: "asc" };
}

/** Rows whose manufacturer, model and file name, joined by spaces, hold the trimmed query (any case). */
export function searchFiles<T extends HardwareFile>(rows: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return rows.slice();
  return rows.filter((r) => `${r.manufacturer} ${r.model} ${r.originalFileName}`.toLowerCase().includes(q));
}

export function pageOf<T>(rows: readonly T[], page: number): { rows: T[]; first: number; last: number; pages: number } {
  const pages = Math.max(1, Math.ceil(rows.length / PAGE_SIZE));
  const p = Math.min(Math.max(0, page), pages - 1);
  const slice = rows.slice(p * PAGE_SIZE, (p + 1) * PAGE_SIZE);
  return { rows: slice, first: slice.length ? p * PAGE_SIZE + 1 : 0, last: p * PAGE_SIZE + slice.length, pages };
}

export interface Nouns {
  one: string;
  many: string;
}

export const footerText = (first: number, last: number, n: number, nouns: Nouns) =>
  `${first}–${last} of ${n} ${n === 1 ? nouns.one : nouns.many}`;

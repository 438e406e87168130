// Sorting, searching and paging of the projects table.
import type { ProjectSummary } from "../../core/schemas/projects";

export type SortColumn = "name" | "runs" | "lastRun" | "updated";
export interface SortOrder {
  column: SortColumn;
  direction: "asc" | "desc";
}

export const INITIAL_SORT: SortOrder = { column: "lastRun", direction: "desc" };
export const PAGE_SIZE = 10;

type Row = Pick<ProjectSummary, "name" | "runsCount" | "lastRunAt" | "updatedAt">;

function timeOf(text: string | null | undefined): number | null {
  if (text == null) return null;
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t;
}

function sortValue(row: Row, column: SortColumn): string | number | null {
  switch (column) {
    case "name":
      return row.name == null ? null : row.name.toLowerCase();
    case "runs":
      return row.runsCount ?? null;
    case "lastRun":
      return timeOf(row.lastRunAt);
    case "updated":
      return timeOf(row.updatedAt);
  }
}

/** A sorted copy; rows without a value go last in either direction. */
export function sortRows<T extends Row>(rows: readonly T[], order: SortOrder): T[] {
  const sign = order.direction === "asc" ? 1 : -1;
  const keyed = rows.map((row) => ({ row, value: sortValue(row, order.column) }));
  keyed.sort((x, y) => {
    if (x.value === null || y.value === null) return x.value === null ? (y.value === null ? 0 : 1) : -1;
    if (typeof x.value === "number" && typeof y.value === "number") return sign * (x.value - y.value);
    const a = String(x.value);
    const b = String(y.value);
    return sign * (a < b ? -1 : a > b ? 1 : 0);
  });
  return keyed.map((k) => k.row);
}

/**
 * The projects in the order the home table first shows them (the most recent run first, projects
 * without a run last), as the palette's recents take them.
 */
export function recentProjects(
  rows: readonly (Row & Pick<ProjectSummary, "id">)[],
): { projectId: string; name: string }[] {
  return sortRows(rows, INITIAL_SORT).map((p) => ({ projectId: p.id, name: p.name }));
}

/** The rows whose name holds the trimmed query, ignoring case. */
export function filterRows<T extends Pick<Row, "name">>(rows: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return rows.slice();
  return rows.filter((row) => row.name.toLowerCase().includes(q));
}

/** A heading click: the sorted column flips, another column sorts ascending. */
export function nextSort(current: SortOrder, column: SortColumn): SortOrder {
  if (current.column === column) return { column, direction: current.direction === "asc" ? "desc" : "asc" };
  return { column, direction: "asc" };
}

export function pageOf<T>(rows: readonly T[], page: number): { rows: T[]; first: number; last: number; pages: number } {
  const pages = Math.max(1, Math.ceil(rows.length / PAGE_SIZE));
  const p = Math.min(Math.max(0, page), pages - 1);
  const slice = rows.slice(p * PAGE_SIZE, (p + 1) * PAGE_SIZE);
  return { rows: slice, first: slice.length ? p * PAGE_SIZE + 1 : 0, last: p * PAGE_SIZE + slice.length, pages };
}

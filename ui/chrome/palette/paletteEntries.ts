// What the command palette lists and how typing filters and orders it.
import { defaultFilter } from "cmdk";
import type { RecentProject } from "../workspaceSlots";

export const MAX_RECENTS = 8;

export interface PaletteEntry {
  /** The entry's identity for the list (two projects with one name stay two entries). */
  id: string;
  label: string;
  hint?: string;
  run: () => void;
}

export interface PaletteGroup {
  heading: string;
  entries: PaletteEntry[];
}

/** The first projects of the projects list, in its order. */
export function recentEntries(projects: readonly RecentProject[]): RecentProject[] {
  return projects.slice(0, MAX_RECENTS);
}

function scoreLabel(label: string, search: string): number {
  return search.trim() === "" ? 1 : defaultFilter(label, search);
}

/**
 * Scores an entry by its label alone, passed as the entry's first keyword: fuzzy and
 * case-insensitive; 0 hides it, a higher score sorts it higher within its group.
 */
export function scoreEntry(_value: string, search: string, keywords?: string[]): number {
  return scoreLabel(keywords?.[0] ?? "", search);
}

/**
 * The groups to show: without a search, every non-empty group in its fixed order; with one, the
 * groups that still match something, the group holding the best match first (ties keep the order).
 */
export function orderGroups(groups: PaletteGroup[], search: string): PaletteGroup[] {
  const present = groups.filter((g) => g.entries.length > 0);
  if (search.trim() === "") return present;
  return present
    .map((group, index) => ({ group, index, best: Math.max(...group.entries.map((e) => scoreLabel(e.label, search))) }))
    .filter((g) => g.best > 0)
    .sort((a, b) => b.best - a.best || a.index - b.index)
    .map((g) => g.group);
}

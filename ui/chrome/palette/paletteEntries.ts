// What the command palette lists and how typing filters it.
import { defaultFilter } from "cmdk";
import type { RecentProject } from "../workspaceSlots";

export const MAX_RECENTS = 8;

/** The first projects of the projects list, in its order. */
export function recentEntries(projects: readonly RecentProject[]): RecentProject[] {
  return projects.slice(0, MAX_RECENTS);
}

/**
 * Scores an entry by its label alone (passed as the entry's first keyword; the value is only an
 * identity, so two projects with one name stay two entries): fuzzy and case-insensitive, 0 hides it,
 * a higher score sorts it higher.
 */
export function scoreEntry(_value: string, search: string, keywords?: string[]): number {
  const label = keywords?.[0] ?? "";
  if (search.trim() === "") return 1;
  return defaultFilter(label, search);
}

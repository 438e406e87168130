// Every local-storage key the front end writes, in one place. The theme key has a hyphen after
// the product word and the outputs panel's key has no product prefix at all: both are kept as
// they are because existing installations have them stored under those names. Removal of keys
// (stale section keys at start, project keys at sign-out and deletion) is done by the session and
// the cache effects with the same prefixes.
import { STORAGE_PREFIX } from "../../core/storage/persistedValue";
import { THEME_KEY } from "../theme/theme";

export { THEME_KEY };
export const OUTPUTS_PANEL_KEY = "canvas-bottom-panel";

/** The scope prefix of a project's keys, without the product prefix: "project.<id>.". */
export function projectScope(projectId: string): string {
  return `project.${projectId}.`;
}

/** The `PersistedValue` name of a project value (the stored key is "tessaray." + this). */
export function projectValueName(
  projectId: string,
  value: "layer-visibility" | "selected-run-id" | "inspector-active-tab",
): string {
  return projectScope(projectId) + value;
}

/** The stored key of a collapsible section: inside a project it is scoped to it. */
export function sectionStorageKey(persistKey: string, projectId?: string | null): string {
  return STORAGE_PREFIX + (projectId ? projectScope(projectId) : "") + persistKey;
}

// The stored expanded state of a collapsible section: "true" or "false", anything else means the
// section's default. Reading never writes, so a section never toggled keeps following its default.
import { useCallback, useState } from "react";
import { sectionStorageKey } from "../preferences/storageKeys";

export function readSectionExpanded(key: string, defaultExpanded: boolean): boolean {
  try {
    const stored = window.localStorage.getItem(key);
    if (stored === "true") return true;
    if (stored === "false") return false;
  } catch {
    // Unreadable storage: the default holds.
  }
  return defaultExpanded;
}

export function writeSectionExpanded(key: string, expanded: boolean): void {
  try {
    window.localStorage.setItem(key, expanded ? "true" : "false");
  } catch {
    // The section still toggles for this run.
  }
}

export function useSectionExpanded(
  persistKey: string,
  defaultExpanded: boolean,
  projectId?: string | null,
): [boolean, (expanded: boolean) => void] {
  const key = sectionStorageKey(persistKey, projectId);
  const [state, setState] = useState(() => ({ key, expanded: readSectionExpanded(key, defaultExpanded) }));
  // A new scope (another project) reads its own stored state.
  const expanded = state.key === key ? state.expanded : readSectionExpanded(key, defaultExpanded);
  if (state.key !== key) setState({ key, expanded });
  const set = useCallback(
    (next: boolean) => {
      writeSectionExpanded(key, next);
      setState({ key, expanded: next });
    },
    [key],
  );
  return [expanded, set];
}

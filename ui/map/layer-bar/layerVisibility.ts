import { useCallback, useSyncExternalStore } from "react";
import type { LayerVisibility } from "../view/types";

// Per-project choice of the two switchable layer groups, kept in local storage under
// "tessaray.project.<projectId>.layer-visibility". A stored object is laid over the defaults; a
// storage that fails to read or write leaves the choice working in memory.

export const DEFAULT_LAYER_VISIBILITY: LayerVisibility = Object.freeze({ showAcCables: false, showLas: false });

export const layerVisibilityKey = (projectId: string) => `tessaray.project.${projectId}.layer-visibility`;

/** What storage held when the value was read or written, and the value then in force. */
interface Entry {
  raw: string | null;
  value: LayerVisibility;
}
const entries = new Map<string, Entry>();
const listeners = new Set<() => void>();
const UNREADABLE = Symbol("unreadable");

function readRaw(key: string): string | null | typeof UNREADABLE {
  try {
    return localStorage.getItem(key);
  } catch {
    return UNREADABLE;
  }
}

function parse(raw: string | null): LayerVisibility {
  if (raw === null) return DEFAULT_LAYER_VISIBILITY;
  try {
    const stored: unknown = JSON.parse(raw);
    if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return DEFAULT_LAYER_VISIBILITY;
    return { ...DEFAULT_LAYER_VISIBILITY, ...(stored as Partial<LayerVisibility>) };
  } catch {
    return DEFAULT_LAYER_VISIBILITY;
  }
}

/**
 * The current value. Storage is consulted on every read, so keys removed behind our back (as at
 * sign-out) bring the defaults back; while its text is unchanged the same object is returned.
 */
export function getLayerVisibility(projectId: string): LayerVisibility {
  const key = layerVisibilityKey(projectId);
  const raw = readRaw(key);
  const entry = entries.get(key);
  if (entry && (raw === UNREADABLE || raw === entry.raw)) return entry.value;
  const fresh: Entry = { raw: raw === UNREADABLE ? null : raw, value: parse(raw === UNREADABLE ? null : raw) };
  entries.set(key, fresh);
  return fresh.value;
}

export function setLayerVisibility(projectId: string, patch: Partial<LayerVisibility>): void {
  const key = layerVisibilityKey(projectId);
  const value = { ...getLayerVisibility(projectId), ...patch };
  const text = JSON.stringify(value);
  let raw = entries.get(key)?.raw ?? null;
  try {
    localStorage.setItem(key, text);
    raw = text;
  } catch {
    // Not stored: the value still changes for the rest of this run.
  }
  entries.set(key, { raw, value });
  listeners.forEach((l) => l());
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export interface LayerVisibilityPreference {
  layerVisibility: LayerVisibility;
  setShowAcCables: (show: boolean) => void;
  setShowLas: (show: boolean) => void;
}

/** The open project's layer choice; outside a project (null) the defaults, with setters that do nothing. */
export function useLayerVisibility(projectId: string | null): LayerVisibilityPreference {
  const layerVisibility = useSyncExternalStore(subscribe, () =>
    projectId === null ? DEFAULT_LAYER_VISIBILITY : getLayerVisibility(projectId),
  );
  const setShowAcCables = useCallback(
    (show: boolean) => projectId !== null && setLayerVisibility(projectId, { showAcCables: show }),
    [projectId],
  );
  const setShowLas = useCallback(
    (show: boolean) => projectId !== null && setLayerVisibility(projectId, { showLas: show }),
    [projectId],
  );
  return { layerVisibility, setShowAcCables, setShowLas };
}

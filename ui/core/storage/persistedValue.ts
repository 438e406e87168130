// Small UI values kept across launches in the web view's local storage, under "tessaray." + name,
// as JSON text. Storage that cannot be read or written leaves the defaults in force.
import { useCallback, useRef, useState } from "react";

export const STORAGE_PREFIX = "tessaray.";

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Reads a stored value; an object stored over an object default is laid over it (shallow merge). */
export function readPersisted<T>(name: string, fallback: T): T {
  try {
    const raw = window.localStorage.getItem(STORAGE_PREFIX + name);
    if (raw === null) return fallback;
    const parsed: unknown = JSON.parse(raw);
    if (parsed === null) return fallback;
    if (isPlainObject(parsed) && isPlainObject(fallback)) return { ...fallback, ...parsed } as T;
    return parsed as T;
  } catch {
    return fallback;
  }
}

export function writePersisted<T>(name: string, value: T): void {
  try {
    window.localStorage.setItem(STORAGE_PREFIX + name, JSON.stringify(value));
  } catch {
    // The value still changes in memory.
  }
}

/** Removes every local-storage key that begins with the prefix; a store error ends it silently. */
export function removeKeysWithPrefix(prefix: string): void {
  try {
    const storage = window.localStorage;
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null && key.startsWith(prefix)) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  } catch {
    // Storage unavailable: nothing to remove.
  }
}

export type SetPersisted<T> = (next: T | ((previous: T) => T)) => void;

/** The current value and its setter. */
export type PersistedValue<T> = [T, SetPersisted<T>];

/**
 * A value read when first used and written at every change. When the name changes (a per-project
 * name after a project switch) the value is read again under the new name, and later changes are
 * written there.
 */
export function usePersistedValue<T>(name: string, fallback: T): PersistedValue<T> {
  const [state, setState] = useState(() => ({ name, value: readPersisted(name, fallback) }));
  let shown = state;
  if (state.name !== name) {
    shown = { name, value: readPersisted(name, fallback) };
    setState(shown);
  }
  const fallbackRef = useRef(fallback);
  fallbackRef.current = fallback;
  // The latest value under the latest name, for functional updates made between renders.
  const latest = useRef(shown);
  if (latest.current.name !== name) latest.current = shown;
  const set = useCallback<SetPersisted<T>>(
    (next) => {
      if (latest.current.name !== name) {
        // A setter kept from before the name changed writes under its own name only.
        const stored = readPersisted(name, fallbackRef.current);
        writePersisted(name, typeof next === "function" ? (next as (p: T) => T)(stored) : next);
        return;
      }
      const previous = latest.current.value;
      const resolved = typeof next === "function" ? (next as (p: T) => T)(previous) : next;
      latest.current = { name, value: resolved };
      writePersisted(name, resolved);
      setState(latest.current);
    },
    [name],
  );
  return [shown.value, set];
}

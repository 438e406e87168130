// The window-wide keyboard shortcuts. Control and Command count alike on every platform, letters
// are compared without regard to case, and they fire while a text field has focus too.
import { useEffect, useRef } from "react";

export type ShortcutAction = "togglePalette" | "importKmz" | "closeTab" | "closePalette";

const WITH_MODIFIER: Record<string, ShortcutAction> = {
  k: "togglePalette",
  o: "importKmz",
  t: "importKmz",
  w: "closeTab",
};

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** The action a key press asks for, or null. */
export function matchShortcut(event: KeyLike): ShortcutAction | null {
  if (event.key === "Escape") return "closePalette";
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  return WITH_MODIFIER[event.key.toLowerCase()] ?? null;
}

export type ShortcutHandlers = Record<ShortcutAction, () => void>;

/**
 * Listens on the window for the shortcuts while mounted. Each Control/Command shortcut suppresses
 * the web view's own action for the key; Escape is left to go on to the dialogs as well.
 */
export function useShortcuts(handlers: ShortcutHandlers): void {
  const current = useRef(handlers);
  current.current = handlers;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = matchShortcut(event);
      if (!action) return;
      if (action !== "closePalette") event.preventDefault();
      current.current[action]();
    };
    // Capture phase: a focused field or a dialog cannot swallow the shortcut first.
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}

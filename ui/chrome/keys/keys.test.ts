import { describe, expect, it, vi } from "vitest";
import { subscribeMenuEvents, type MenuHandlers } from "./menuEvents";
import { shortcutLabel } from "./shortcutLabel";
import { matchShortcut } from "./shortcuts";

const key = (k: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("shortcuts", () => {
  it.each([
    [key("k", { ctrlKey: true }), "togglePalette"],
    [key("K", { metaKey: true }), "togglePalette"],
    [key("K", { ctrlKey: true, shiftKey: true }), "togglePalette"],
    [key("o", { metaKey: true }), "importKmz"],
    [key("T", { ctrlKey: true }), "importKmz"],
    [key("w", { ctrlKey: true }), "closeTab"],
    [key("Escape"), "closePalette"],
    [key("k"), null],
    [key("k", { altKey: true, ctrlKey: true }), null],
    [key("p", { ctrlKey: true }), null],
  ])("%o -> %s", (event, action) => {
    expect(matchShortcut(event)).toBe(action);
  });

  it.each([
    ["Win32", "K", "Ctrl K"],
    ["Linux x86_64", "O", "Ctrl O"],
    ["MacIntel", "K", "⌘K"],
    ["macOS", "o", "⌘O"],
  ])("on %s the %s shortcut reads %s", (platform, letter, label) => {
    expect(shortcutLabel(letter, platform)).toBe(label);
  });
});

function handlers(): MenuHandlers {
  return { openKmz: vi.fn(), about: vi.fn(), documentation: vi.fn(), reportIssue: vi.fn(), commandPalette: vi.fn() };
}

/** A bridge whose subscriptions complete only when the test says so. */
function deferredBridge() {
  const emitters = new Map<string, (payload?: unknown) => void>();
  const unlistened: string[] = [];
  const completions: (() => void)[] = [];
  const listen = (event: string, handler: (payload: unknown) => void) =>
    new Promise<() => void>((resolve) => {
      completions.push(() => {
        emitters.set(event, handler);
        resolve(() => {
          unlistened.push(event);
          emitters.delete(event);
        });
      });
    });
  const completeAll = async () => {
    for (const done of completions.splice(0)) done();
    await Promise.resolve();
    await Promise.resolve();
  };
  return { listen, emitters, unlistened, completeAll };
}

describe("menu-event subscriptions", () => {
  it("subscribes the five events once and drops them all on dispose", async () => {
    const bridge = deferredBridge();
    const dispose = subscribeMenuEvents(bridge.listen, handlers);
    await bridge.completeAll();
    expect([...bridge.emitters.keys()].sort()).toEqual([
      "menu:file/open_kmz",
      "menu:help/about",
      "menu:help/documentation",
      "menu:help/report_issue",
      "menu:view/command_palette",
    ]);
    dispose();
    dispose();
    expect(bridge.unlistened).toHaveLength(5);
    expect(bridge.emitters.size).toBe(0);
  });

  it("drops a subscription that completes after the window went away", async () => {
    const bridge = deferredBridge();
    const dispose = subscribeMenuEvents(bridge.listen, handlers);
    dispose();
    expect(bridge.unlistened).toHaveLength(0);
    await bridge.completeAll();
    expect(bridge.unlistened).toHaveLength(5);
    expect(bridge.emitters.size).toBe(0);
  });

  it("runs the current action, not the one present when subscribing", async () => {
    const bridge = deferredBridge();
    let current = handlers();
    const first = current;
    subscribeMenuEvents(bridge.listen, () => current);
    await bridge.completeAll();
    current = handlers();
    bridge.emitters.get("menu:file/open_kmz")!();
    bridge.emitters.get("menu:view/command_palette")!();
    expect(first.openKmz).not.toHaveBeenCalled();
    expect(current.openKmz).toHaveBeenCalledTimes(1);
    expect(current.commandPalette).toHaveBeenCalledTimes(1);
  });

  it("keeps the other subscriptions when one fails", () => {
    const unlisten = vi.fn();
    const listen = (event: string) => {
      if (event === "menu:help/about") throw new Error("refused");
      return unlisten;
    };
    subscribeMenuEvents(listen, handlers)();
    expect(unlisten).toHaveBeenCalledTimes(4);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { loadWire, type ApiClient } from "../core/api/client";
import { UserContextProvider } from "../core/session/UserContext";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../core/testing/fakeBridge";
import { useNavigation } from "./navigation";
import SignedInWindow from "./SignedInWindow";
import { ThemeProvider } from "./theme/ThemeProvider";
import { useUpdateStore } from "./updates/updateStore";
import { DEFAULT_SLOTS, registerWorkspaceSlots, useWorkspaceSlots, type ActiveProject } from "./workspaceSlots";

vi.mock("../core/api/client", async (original) => ({
  ...(await original<typeof import("../core/api/client")>()),
  loadWire: vi.fn(async () => ({})),
}));

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  useWorkspaceSlots.setState(DEFAULT_SLOTS, true);
  useNavigation.getState().reset();
  useUpdateStore.setState({ state: { kind: "idle" }, staged: null, applying: false });
});

const project: ActiveProject = {
  projectId: "p1",
  name: "Valle Solar",
  counts: { boundaries: 1, obstacles: 0, waterBodies: 2, lineObstructions: 1 },
};

/** The window with a stand-in workspace whose active project the test switches. */
function setup() {
  const bridge: FakeBridge = installFakeBridge({ "updater.check": () => null });
  const mounts = vi.fn();
  const slots = {
    startKmzImport: vi.fn(),
    closeActiveTab: vi.fn(),
    goHome: vi.fn(() => setActive(null)),
  };
  // The active project lives in a tiny store; every hook instance re-renders when it changes.
  const holder = { value: null as ActiveProject | null, listeners: new Set<() => void>() };
  const setActive = (p: ActiveProject | null) => {
    holder.value = p;
    holder.listeners.forEach((l) => l());
  };
  registerWorkspaceSlots({
    ...slots,
    useActiveProject: () => {
      const [, force] = useState(0);
      useState(() => holder.listeners.add(() => force((n) => n + 1)));
      return holder.value;
    },
    ProjectTab: ({ projectId }) => {
      useState(() => mounts(projectId));
      return <div data-testid="canvas">{projectId}</div>;
    },
  });
  const view = render(
    <ThemeProvider>
      <UserContextProvider accessToken="token" client={{} as ApiClient} onSignOut={async () => {}}>
        <SignedInWindow />
      </UserContextProvider>
    </ThemeProvider>,
  );
  return { bridge, slots, mounts, view, setActive: (p: ActiveProject | null) => act(() => setActive(p)) };
}

const press = (key: string, mods: KeyboardEventInit = { ctrlKey: true }, target: EventTarget = window) => {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
  act(() => void target.dispatchEvent(event));
  return event;
};

describe("the signed-in window", () => {
  it("shows the project's file name, inspector toggle and counts only while a project is active", () => {
    const { setActive } = setup();
    expect(screen.getByText("No project loaded")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Toggle inspector" })).toBeNull();
    setActive(project);
    expect(screen.getByText("Valle Solar.kmz")).toBeTruthy();
    expect(screen.getByText("1 boundary · 0 obstacles · 2 water bodies · 1 line obstruction")).toBeTruthy();
    const inspector = screen.getByRole("complementary", { name: "Inspector" });
    expect(inspector.dataset.open).toBe("true");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Toggle inspector" })));
    expect(inspector.dataset.open).toBe("false");
  });

  it("keeps the project canvas mounted across a visit home", () => {
    const { setActive, mounts } = setup();
    setActive(project);
    act(() => fireEvent.click(screen.getByRole("button", { name: "Home — Recent projects" })));
    expect(screen.getByTestId("canvas").parentElement!.hidden).toBe(true);
    expect(screen.getByRole("navigation", { name: "Home" })).toBeTruthy();
    setActive(project);
    expect(mounts).toHaveBeenCalledTimes(1);
  });

  it("handles the shortcuts, also from a text field, and suppresses the web view's own action", () => {
    const { slots } = setup();
    const field = document.body.appendChild(document.createElement("input"));
    expect(press("K", { metaKey: true }, field).defaultPrevented).toBe(true);
    expect(useNavigation.getState().paletteOpen).toBe(true);
    press("k");
    expect(useNavigation.getState().paletteOpen).toBe(false);
    press("o");
    press("T");
    expect(slots.startKmzImport).toHaveBeenCalledTimes(2);
    press("w");
    expect(slots.closeActiveTab).toHaveBeenCalledTimes(1);
    expect(press("p").defaultPrevented).toBe(false);
    field.remove();
  });

  it("reacts to the menu events while shown and drops them when it goes away", async () => {
    const { bridge, slots, view } = setup();
    act(() => bridge.emit("menu:help/documentation", null));
    expect(screen.getByRole("heading", { name: "Build with Tessaray." })).toBeTruthy();
    act(() => bridge.emit("menu:view/command_palette", null));
    act(() => bridge.emit("menu:view/command_palette", null));
    expect(useNavigation.getState().paletteOpen).toBe(true);
    act(() => bridge.emit("menu:file/open_kmz", null));
    expect(slots.startKmzImport).toHaveBeenCalledTimes(1);
    // The check made when the window showed answers "nothing newer"; the menu's check then reports it.
    await act(async () => {});
    expect(bridge.callCount("updater.check")).toBe(1);
    expect(screen.queryByText("You’re up to date")).toBeNull();
    await act(async () => bridge.emit("menu:help/check_for_updates", null));
    expect(bridge.callCount("updater.check")).toBe(2);
    expect(await screen.findByText("You’re up to date")).toBeTruthy();
    view.unmount();
    bridge.emit("menu:file/open_kmz", null);
    bridge.emit("menu:help/check_for_updates", null);
    expect(slots.startKmzImport).toHaveBeenCalledTimes(1);
    expect(bridge.callCount("updater.check")).toBe(2);
    expect(useNavigation.getState()).toMatchObject({ paletteOpen: false, activeSection: "projects" });
  });

  it("notes a failed early load of the answer schemas without an unhandled rejection", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.mocked(loadWire).mockRejectedValueOnce(new TypeError("Failed to fetch dynamically imported module"));
    setup();
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith("answer schemas: early load failed:", expect.any(TypeError)),
    );
    expect(screen.getByText("No project loaded")).toBeTruthy();
    warn.mockRestore();
  });
});

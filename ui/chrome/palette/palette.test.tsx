import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { useNavigation } from "../navigation";
import { DEFAULT_SLOTS, registerWorkspaceSlots, useWorkspaceSlots, type RecentProject } from "../workspaceSlots";
import { CommandPalette } from "./CommandPalette";

// cmdk measures and scrolls its list; jsdom has neither.
beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});
afterAll(() => useWorkspaceSlots.setState(DEFAULT_SLOTS, true));
afterEach(() => {
  cleanup();
  useNavigation.getState().reset();
  useWorkspaceSlots.setState(DEFAULT_SLOTS, true);
});

const projects = (n: number): RecentProject[] =>
  Array.from({ length: n }, (_, i) => ({ projectId: `p${i + 1}`, name: `Site ${i + 1}` }));

function openPalette(list: RecentProject[], extra: Parameters<typeof registerWorkspaceSlots>[0] = {}) {
  registerWorkspaceSlots({ useProjectList: () => list, ...extra });
  useNavigation.getState().setPaletteOpen(true);
  render(<CommandPalette onSignOut={() => {}} />);
  return screen.getByRole("dialog", { name: "Command palette" });
}

const labels = (dialog: HTMLElement) =>
  within(dialog)
    .queryAllByRole("option")
    .map((o) => o.textContent);
const groups = (dialog: HTMLElement) =>
  [...dialog.querySelectorAll("[cmdk-group]:not([hidden]) [cmdk-group-heading]")].map((h) => h.textContent);

function type(dialog: HTMLElement, text: string) {
  act(() =>
    fireEvent.change(within(dialog).getByPlaceholderText("Type a command or search…"), { target: { value: text } }),
  );
}

describe("command palette", () => {
  it("lists at most 8 recent projects, in the list's order", () => {
    const dialog = openPalette(projects(20));
    expect(groups(dialog)).toEqual(["File", "Recents", "Canvas"]);
    expect(labels(dialog)).toEqual(["Open KMZ…Ctrl O", ...projects(8).map((p) => p.name), "Account", "Sign out"]);
  });

  it("has no Recents group and no extra separator without projects", () => {
    const dialog = openPalette([]);
    expect(groups(dialog)).toEqual(["File", "Canvas"]);
    expect(dialog.querySelectorAll("[cmdk-separator]")).toHaveLength(1);
  });

  it("filters fuzzily and case-insensitively by label, best first, and hides groups left empty", () => {
    const dialog = openPalette([
      { projectId: "a", name: "North Account Farm" },
      { projectId: "b", name: "Okemah" },
    ]);
    type(dialog, "ACCOUNT");
    expect(labels(dialog)).toEqual(["Account", "North Account Farm"]);
    // The two groups left keep their line between them.
    expect(dialog.querySelectorAll("[cmdk-separator]")).toHaveLength(1);
    type(dialog, "okmz");
    expect(labels(dialog)[0]).toBe("Open KMZ…Ctrl O");
    expect(groups(dialog)).not.toContain("Canvas");
    type(dialog, "zzzz");
    expect(labels(dialog)).toEqual([]);
    expect(within(dialog).getByText("No results.")).toBeTruthy();
  });

  it("keeps the lines between the groups a search leaves", () => {
    const dialog = openPalette([{ projectId: "a", name: "Solar Site" }]);
    expect(dialog.querySelectorAll("[cmdk-separator]")).toHaveLength(2);
    type(dialog, "o");
    expect(groups(dialog)).toHaveLength(3);
    expect(dialog.querySelectorAll("[cmdk-separator]")).toHaveLength(2);
  });

  it("matches labels only, not the entries' identities", () => {
    const dialog = openPalette([{ projectId: "xyz-123", name: "Plain" }]);
    type(dialog, "xyz");
    expect(labels(dialog)).toEqual([]);
  });

  it("choosing a recent project closes it and opens the project; Account keeps it open", () => {
    const openProject = vi.fn();
    const goHome = vi.fn();
    const dialog = openPalette(projects(2), { openProject, goHome });
    act(() => fireEvent.click(within(dialog).getByRole("option", { name: "Account" })));
    expect(goHome).toHaveBeenCalled();
    expect(useNavigation.getState()).toMatchObject({ paletteOpen: true, activeSection: "account" });
    act(() => fireEvent.click(within(dialog).getByRole("option", { name: "Site 2" })));
    expect(openProject).toHaveBeenCalledWith("p2");
    expect(useNavigation.getState().paletteOpen).toBe(false);
  });

  it("Open KMZ closes it only once the import has opened the project", () => {
    let opened: (() => void) | undefined;
    const dialog = openPalette([], { startKmzImport: (done) => (opened = done) });
    act(() => fireEvent.click(within(dialog).getByRole("option", { name: /Open KMZ/ })));
    expect(useNavigation.getState().paletteOpen).toBe(true);
    act(() => opened!());
    expect(useNavigation.getState().paletteOpen).toBe(false);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OutputsPanel } from "./OutputsPanel";
import { OUTPUTS_PANEL_STORAGE_KEY, useOutputsPanelStore } from "./outputsPanelStore";

const KEY = OUTPUTS_PANEL_STORAGE_KEY;

/** Simulates a restart with `stored` in storage: the store starts from its defaults and reads it. */
async function restart(stored?: unknown) {
  useOutputsPanelStore.setState({ expanded: false, expandedBodyHeightPx: 260 });
  if (stored !== undefined) localStorage.setItem(KEY, JSON.stringify(stored));
  await useOutputsPanelStore.persist.rehydrate();
}

beforeEach(async () => {
  localStorage.clear();
  await restart();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("outputs panel store", () => {
  it("persists only `expanded`, in the {state, version 0} form", () => {
    const s = useOutputsPanelStore.getState();
    s.setExpandedBodyHeightPx(400);
    s.toggle();
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { expanded: true }, version: 0 });
  });

  it("reopens as it was left after a restart, but with a 260 px body", async () => {
    await restart({ state: { expanded: true, expandedBodyHeightPx: 500 }, version: 0 });
    expect(useOutputsPanelStore.getState()).toMatchObject({ expanded: true, expandedBodyHeightPx: 260 });
  });

  it.each([
    [700, 640],
    [100, 260],
    [640, 640],
    [260, 260],
    [333, 333],
    [Number.NaN, 260],
  ])("clamps a body height of %s to %s", (asked, got) => {
    useOutputsPanelStore.getState().setExpandedBodyHeightPx(asked);
    expect(useOutputsPanelStore.getState().expandedBodyHeightPx).toBe(got);
  });

  it("keeps working in memory when storage refuses access", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    await restart();
    useOutputsPanelStore.getState().setExpanded(true);
    expect(useOutputsPanelStore.getState().expanded).toBe(true);
  });

  it("ignores a stored value of the wrong shape", async () => {
    await restart({ state: { expanded: "yes" }, version: 0 });
    expect(useOutputsPanelStore.getState().expanded).toBe(false);
  });
});

describe("OutputsPanel", () => {
  it("is 48 px collapsed and 48 + 10 + body expanded, with the matching button label", () => {
    render(<OutputsPanel />);
    const panel = screen.getByTestId("outputs-panel");
    expect(panel.style.height).toBe("48px");
    fireEvent.click(screen.getByRole("button", { name: "Expand outputs panel" }));
    expect(panel.style.height).toBe("318px");
    expect(screen.getByRole("button", { name: "Collapse outputs panel" }).getAttribute("aria-expanded")).toBe("true");
  });

  it("drags the handle upward to enlarge the body, stopping at 640 and 260, and restores the page after", () => {
    useOutputsPanelStore.getState().setExpanded(true);
    render(<OutputsPanel />);
    const handle = screen.getByRole("separator", { name: "Resize outputs panel" });
    expect(handle.getAttribute("aria-valuemin")).toBe("260");
    expect(handle.getAttribute("aria-valuemax")).toBe("640");

    fireEvent.mouseDown(handle, { button: 0, clientY: 500 });
    expect(document.body.style.cursor).toBe("ns-resize");
    expect(document.body.style.userSelect).toBe("none");
    fireEvent.mouseMove(window, { clientY: 400 });
    expect(handle.getAttribute("aria-valuenow")).toBe("360");
    fireEvent.mouseMove(window, { clientY: 0 });
    expect(handle.getAttribute("aria-valuenow")).toBe("640");
    fireEvent.mouseMove(window, { clientY: 900 });
    expect(handle.getAttribute("aria-valuenow")).toBe("260");
    fireEvent.mouseUp(window);
    expect(document.body.style.cursor).toBe("");
    expect(document.body.style.userSelect).toBe("");

    fireEvent.mouseMove(window, { clientY: 100 });
    expect(handle.getAttribute("aria-valuenow")).toBe("260");
  });

  it("opens on Plant geometry, badges Runs with the count, and asks for a refresh when Runs is chosen", async () => {
    const onRunsTabSelected = vi.fn();
    render(
      <OutputsPanel
        runsCount={3}
        onRunsTabSelected={onRunsTabSelected}
        plantGeometry="geometry body"
        runs="runs body"
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Expand outputs panel" }));
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "Plant geometry",
      "Energy yield",
      "Download",
      "Runs3",
    ]);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Plant geometry");

    const runs = screen.getByRole("tab", { name: /Runs/ });
    fireEvent.mouseDown(runs, { button: 0 });
    expect(onRunsTabSelected).toHaveBeenCalledTimes(1);
    expect(screen.getByText("runs body")).toBeTruthy();

    // Closing and reopening starts on the first tab again.
    fireEvent.click(screen.getByRole("button", { name: "Collapse outputs panel" }));
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Expand outputs panel" }));
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Plant geometry");
  });
});

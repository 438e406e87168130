import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useResetViewStore } from "../view/resetViewStore";
import { LayerBar } from "./LayerBar";
import { cableTrenchToggle, lightningArrestersToggle } from "./layerToggles";
import { getLayerVisibility, useLayerVisibility } from "./layerVisibility";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("layer visibility preference", () => {
  const KEY = "tessaray.project.p1.layer-visibility";

  it("lays a stored object over the defaults and writes every change at once", () => {
    localStorage.setItem(KEY, JSON.stringify({ showLas: true }));
    const { result } = renderHook(() => useLayerVisibility("p1"));
    expect(result.current.layerVisibility).toEqual({ showAcCables: false, showLas: true });
    act(() => result.current.setShowAcCables(true));
    expect(result.current.layerVisibility).toEqual({ showAcCables: true, showLas: true });
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ showAcCables: true, showLas: true });
  });

  it("shares one value between the layer bar and the map of the same project", () => {
    const a = renderHook(() => useLayerVisibility("p2"));
    const b = renderHook(() => useLayerVisibility("p2"));
    act(() => a.result.current.setShowLas(true));
    expect(b.result.current.layerVisibility.showLas).toBe(true);
  });

  it.each([["not json"], ["null"], ["[true]"], ["42"]])("falls back to the defaults for stored %s", (raw) => {
    localStorage.setItem("tessaray.project.p3.layer-visibility", raw);
    expect(getLayerVisibility("p3")).toEqual({ showAcCables: false, showLas: false });
  });

  it("returns to the defaults when the key is removed, as at sign-out", () => {
    const { result } = renderHook(() => useLayerVisibility("p4"));
    act(() => result.current.setShowLas(true));
    localStorage.removeItem("tessaray.project.p4.layer-visibility");
    expect(getLayerVisibility("p4").showLas).toBe(false);
  });

  it("keeps a change in memory when storage refuses it", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const { result } = renderHook(() => useLayerVisibility("p5"));
    act(() => result.current.setShowAcCables(true));
    expect(result.current.layerVisibility.showAcCables).toBe(true);
  });

  it("gives the defaults outside a project and ignores its setters", () => {
    const { result } = renderHook(() => useLayerVisibility(null));
    act(() => result.current.setShowLas(true));
    expect(result.current.layerVisibility).toEqual({ showAcCables: false, showLas: false });
  });
});

describe("layer toggles", () => {
  it.each([
    [
      { hasLayoutResult: false, hasCables: false, hasLas: false },
      false,
      true,
      "Generate a layout to toggle cable trenches.",
    ],
    [
      { hasLayoutResult: true, hasCables: false, hasLas: true },
      true,
      true,
      "This run was generated without cable trench. Re-run with cable trench enabled to use this layer.",
    ],
    [{ hasLayoutResult: true, hasCables: true, hasLas: false }, true, false, "Hide cable trench"],
    [{ hasLayoutResult: true, hasCables: true, hasLas: false }, false, false, "Show cable trench"],
  ])("cable trench %#", (availability, on, disabled, tooltip) => {
    expect(cableTrenchToggle(availability, on)).toEqual({ label: "Cable trench", disabled, tooltip });
  });

  it.each([
    [
      { hasLayoutResult: false, hasCables: true, hasLas: true },
      true,
      true,
      "Generate a layout to toggle lightning arresters.",
    ],
    [
      { hasLayoutResult: true, hasCables: true, hasLas: false },
      false,
      true,
      "This run was generated without lightning arresters. Re-run with lightning arresters enabled to use this layer.",
    ],
    [{ hasLayoutResult: true, hasCables: false, hasLas: true }, false, false, "Show lightning arresters"],
  ])("lightning arresters %#", (availability, on, disabled, tooltip) => {
    expect(lightningArrestersToggle(availability, on)).toEqual({ label: "Lightning arresters", disabled, tooltip });
  });
});

describe("LayerBar", () => {
  const setup = (over: Partial<Parameters<typeof LayerBar>[0]> = {}) => {
    const props = {
      hasLayoutResult: true,
      hasCables: true,
      hasLas: true,
      layerVisibility: { showAcCables: true, showLas: false },
      setShowAcCables: vi.fn(),
      setShowLas: vi.fn(),
      ...over,
    };
    render(<LayerBar {...props} />);
    return props;
  };

  it("shows the controls in order and toggles each to the opposite of its state", () => {
    const props = setup();
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((b) => b.getAttribute("aria-label") ?? b.textContent)).toEqual([
      "Cable trench",
      "Lightning arresters",
      "Reset view",
    ]);
    expect(buttons.map((b) => b.getAttribute("aria-pressed"))).toEqual(["true", "false", null]);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[1]);
    expect(props.setShowAcCables).toHaveBeenCalledWith(false);
    expect(props.setShowLas).toHaveBeenCalledWith(true);
  });

  it("keeps a disabled toggle's state without touching the preference", () => {
    const props = setup({ hasCables: false });
    const trench = screen.getByRole("button", { name: "Cable trench" });
    expect(trench).toHaveProperty("disabled", true);
    expect(trench.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(trench);
    expect(props.setShowAcCables).not.toHaveBeenCalled();
  });

  it("reset view adds one to the app-wide token", () => {
    setup();
    const before = useResetViewStore.getState().resetViewToken;
    fireEvent.click(screen.getByRole("button", { name: "Reset view" }));
    expect(useResetViewStore.getState().resetViewToken).toBe(before + 1);
  });
});

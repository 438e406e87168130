import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LayerBar } from "./layer-bar/LayerBar";
import { OutputsPanel } from "./outputs-panel/OutputsPanel";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const layerBar = (
  <LayerBar
    hasLayoutResult={false}
    hasCables={false}
    hasLas={false}
    layerVisibility={{ showAcCables: false, showLas: false }}
    setShowAcCables={() => {}}
    setShowLas={() => {}}
  />
);

describe("the map strips' tooltips", () => {
  it.each<[string, ReactElement, string, string]>([
    ["layer bar", layerBar, "Reset view", "Reset view"],
    ["outputs panel", <OutputsPanel />, "Expand outputs panel", "Expand outputs"],
  ])("%s: opens after 300 ms of hover, as everywhere in the app", async (_, ui, control, tip) => {
    vi.useFakeTimers();
    render(ui);
    const trigger = screen.getByRole("button", { name: control }).parentElement!;
    fireEvent.pointerMove(trigger, { pointerType: "mouse" });
    await act(async () => vi.advanceTimersByTime(299));
    expect(screen.queryByRole("tooltip")).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("tooltip").textContent).toBe(tip);
  });
});
